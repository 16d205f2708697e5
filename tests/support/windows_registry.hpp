#pragma once

// Reading and writing HKEY_CURRENT_USER for the Windows tests, straight through the registry API,
// so that what the program wrote is checked independently of the tool that wrote it.

#include <windows.h>

#include <optional>
#include <string>

namespace tamsi::testing {

// A string value of `subkey`; an empty `name` is the key's default value.
inline std::optional<std::wstring> read_registry_text(std::wstring const& subkey, std::wstring const& name)
{
    DWORD size = 0;
    wchar_t const* value_name = name.empty() ? nullptr : name.c_str();
    if (RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), value_name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), value_name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    return value;
}

inline bool write_registry_text(std::wstring const& subkey, std::wstring const& name, std::wstring const& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    bool written = RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ, reinterpret_cast<BYTE const*>(value.c_str()), bytes) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

inline std::optional<DWORD> read_registry_dword(std::wstring const& subkey, std::wstring const& name)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// Sets a REG_DWORD value, or deletes the value where `value` is absent.
inline bool write_registry_dword(std::wstring const& subkey, std::wstring const& name, std::optional<DWORD> value)
{
    if (!value) {
        auto deleted = RegDeleteKeyValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str());
        return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
    }
    return RegSetKeyValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), REG_DWORD, &*value, sizeof(DWORD)) == ERROR_SUCCESS;
}

inline void delete_registry_tree(std::wstring const& subkey)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, subkey.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, subkey.c_str());
}

}
