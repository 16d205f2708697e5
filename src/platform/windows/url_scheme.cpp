/*
 * Registers a link scheme for the current user by writing a small table of string values below
 * Software\Classes, one set_string_value call per entry. The first failure stops the run, and
 * entries written before it stay in place.
 */
#include "windows_support.hpp"

#include <windows.h>

#include <fmt/format.h>

namespace tamsi::windows {

namespace {

// Creates `subkey` under HKEY_CURRENT_USER (or opens it) and sets one string value of it; an empty
// `name` is the key's default value.
Result<void> set_string_value(std::wstring const& subkey, wchar_t const* name, std::wstring const& value)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return failure(error_text(static_cast<unsigned long>(status)));
    // The size is in bytes and includes the terminating null, as REG_SZ expects: 5 characters give
    // (5 + 1) * 2 = 12 bytes.
    auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<BYTE const*>(value.c_str()), bytes);
    // Closed before the status is tested, so the key is released on both outcomes.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return failure(error_text(static_cast<unsigned long>(status)));
    return {};
}

}

Result<void> register_url_scheme_for(std::string_view scheme, std::wstring const& executable)
{
    std::wstring wide_scheme = wide_from_utf8(scheme);
    std::wstring base = L"Software\\Classes\\" + wide_scheme;
    struct Entry {
        std::wstring subkey;
        wchar_t const* name;
        std::wstring value;
    };
    // The quotes keep a path with spaces in one piece, and the shell puts the link in place of %1:
    // C:\My Apps\a.exe becomes "C:\My Apps\a.exe" "%1".
    Entry const entries[] = {
        { base, nullptr, L"URL:" + wide_scheme + L" protocol" },
        { base, L"URL Protocol", L"" },
        { base + L"\\DefaultIcon", nullptr, executable + L",0" },
        { base + L"\\shell\\open\\command", nullptr, L"\"" + executable + L"\" \"%1\"" },
    };
    for (auto const& entry : entries) {
        if (auto written = set_string_value(entry.subkey, entry.name, entry.value); !written)
            return failure(fmt::format("Could not register the {} link scheme: {}", scheme, written.error()));
    }
    return {};
}

}
