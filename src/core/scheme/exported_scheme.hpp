#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// One value of a registry export: its name ("" for the key's default value) and its text.
struct ExportedValue {
    std::string name;
    std::string text;
};

// The string values (plain and expandable) of the key `key` in a registry export as the registry
// tool writes it: UTF-16 little-endian behind a byte order mark. Expandable values come back as
// stored, with their %NAME% references unexpanded. Values of other types are left out.
std::vector<ExportedValue> read_exported_string_values(std::string_view bytes, std::string_view key);

// The REG_DWORD value `name` of the key `key` in such an export ("name"=dword:0000001e), or nothing
// when the key has no such value of that type.
std::optional<std::uint32_t> read_exported_dword_value(std::string_view bytes, std::string_view key, std::string_view name);

// `text` with every %NAME% that `lookup` knows replaced by its value; unknown ones stay as they are.
template <class Lookup>
std::string expand_environment_references(std::string_view text, Lookup lookup)
{
    std::string expanded;
    std::size_t at = 0;
    while (at < text.size()) {
        auto open = text.find('%', at);
        auto close = open == std::string_view::npos ? open : text.find('%', open + 1);
        if (close == std::string_view::npos) {
            expanded += text.substr(at);
            break;
        }
        expanded += text.substr(at, open - at);
        std::optional<std::string> value = lookup(std::string(text.substr(open + 1, close - open - 1)));
        expanded += value ? *value : std::string(text.substr(open, close - open + 1));
        at = close + 1;
    }
    return expanded;
}

}
