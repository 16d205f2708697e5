#include "scheme_script.hpp"

#include "text_encoding.hpp"

#include <fmt/format.h>

namespace tamsi {

std::string escape_scheme_text(std::string_view text)
{
    std::string doubled;
    for (char c : text) {
        if (c == '\\')
            doubled += '\\';
        doubled += c;
    }
    std::string escaped;
    for (char c : doubled) {
        if (c == '"')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

namespace {

// The registry tool reads a script line by line, so a text with a line break (or a NUL, which ends
// its strings) would put whatever follows on a line of its own, a key of the text's choosing included.
Result<void> check_script_text(std::string_view text)
{
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return failure("a registry script line cannot hold a line break or a NUL character");
    return {};
}

}

Result<std::string> build_scheme_script(std::string_view scheme_name, std::span<SchemeValue const> values)
{
    TAMSI_TRY_VOID(check_script_text(scheme_name));
    std::string text = "Windows Registry Editor Version 5.00\r\n"
                       "\r\n"
                       "[HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n";
    text += fmt::format("@=\"{}\"\r\n", escape_scheme_text(scheme_name));
    for (auto const& value : values) {
        TAMSI_TRY_VOID(check_script_text(value.value_name));
        TAMSI_TRY_VOID(check_script_text(value.path.value_or("")));
        text += fmt::format("\"{}\"=\"{}\"\r\n", escape_scheme_text(value.value_name), escape_scheme_text(value.path.value_or("")));
    }
    return utf16le_with_bom(text);
}

Result<std::string> build_dword_script(std::string_view value_name, std::optional<std::uint32_t> value)
{
    TAMSI_TRY_VOID(check_script_text(value_name));
    std::string text = "Windows Registry Editor Version 5.00\r\n"
                       "\r\n"
                       "[HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n";
    // "=-" deletes the value, which is how a script says it was never set.
    text += value ? fmt::format("\"{}\"=dword:{:08x}\r\n", escape_scheme_text(value_name), *value) : fmt::format("\"{}\"=-\r\n", escape_scheme_text(value_name));
    return utf16le_with_bom(text);
}

}
