/*
 * Converts text between UTF-8 and the UTF-16 that Windows calls take, and builds the strings that
 * process and path code needs from it. The two converters are the base: error_text narrows the
 * system's message through one, command_line widens each argument through the other before quoting
 * it. No function keeps state between calls.
 */
#include "windows_support.hpp"

#include <windows.h>

#include <fmt/format.h>

namespace tamsi::windows {

std::wstring wide_from_utf8(std::string_view text)
{
    // The Windows converters treat a length of zero as an error, so empty text is answered before
    // the call.
    if (text.empty())
        return {};
    // The first call has no output buffer and only measures; the second fills a string of exactly
    // that size. As the length is passed explicitly, no terminator is counted.
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string utf8_from_wide(std::wstring_view text)
{
    if (text.empty())
        return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::string error_text(unsigned long code)
{
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own memory in `buffer`, hence the
    // cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 as text, because
    // no values are passed for them.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring description;
    if (length > 0 && buffer)
        description.assign(buffer, length);
    if (buffer)
        LocalFree(buffer);
    // System messages end in a line break.
    while (!description.empty() && (description.back() == L'\r' || description.back() == L'\n' || description.back() == L' '))
        description.pop_back();
    if (description.empty())
        return fmt::format("unknown error (os error {})", code);
    return fmt::format("{} (os error {})", utf8_from_wide(description), code);
}

namespace {

void append_quoted(std::wstring& line, std::wstring_view argument)
{
    // An empty argument must go on to be quoted, or it would vanish from the line. Backslashes
    // alone need no quoting.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    // Backslashes are literal except in front of a double quote, where each pair stands for one
    // backslash: double those before a quote and before the closing quote, escape the quote.
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // One backslash before a quote becomes three: two stand for the backslash, the third
            // escapes the quote.
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    // An argument ending in one backslash gets two here, so the closing quote still closes.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}

std::wstring command_line(std::filesystem::path const& program, std::span<std::string const> arguments)
{
    // The program name is read up to the next quote with no escapes at all; a path holds no quote.
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (auto const& argument : arguments) {
        line += L' ';
        append_quoted(line, wide_from_utf8(argument));
    }
    return line;
}

std::wstring without_verbatim_prefix(std::wstring_view path)
{
    constexpr std::wstring_view VERBATIM = L"\\\\?\\";
    constexpr std::wstring_view VERBATIM_UNC = L"\\\\?\\UNC\\";
    // The longer prefix is tested first because it also starts with the shorter one, which would
    // leave "UNC\host\share".
    if (path.starts_with(VERBATIM_UNC))
        return L"\\\\" + std::wstring(path.substr(VERBATIM_UNC.size()));
    if (path.starts_with(VERBATIM))
        return std::wstring(path.substr(VERBATIM.size()));
    return std::wstring(path);
}

}
