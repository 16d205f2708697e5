#include "exported_scheme.hpp"

#include "util/utf8.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tamsi {

namespace {

// The export's lines, with the "\" continuations of long hex values joined.
std::vector<std::string> logical_lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string current;
    bool continuing = false;
    std::size_t at = 0;
    while (at <= text.size()) {
        auto end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (continuing)
            line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        current += line;
        continuing = !current.empty() && current.back() == '\\' && current.find("=hex") != std::string::npos;
        if (continuing)
            current.pop_back();
        else
            lines.push_back(std::exchange(current, {}));
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

// A quoted text starting at `at` with the export's escapes (\\ and \") undone; `at` moves past it.
std::optional<std::string> quoted_text(std::string_view line, std::size_t& at)
{
    if (at >= line.size() || line[at] != '"')
        return std::nullopt;
    std::string text;
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            ++at;
            return text;
        }
        if (c == '\\' && at + 1 < line.size())
            c = line[++at];
        text += c;
    }
    return std::nullopt;
}

// "hex(2):" bytes, comma-separated, as UTF-16 little-endian text without its closing zeros.
std::optional<std::string> expandable_text(std::string_view bytes)
{
    std::string raw;
    std::size_t at = 0;
    while (at < bytes.size()) {
        auto comma = bytes.find(',', at);
        std::string_view item = bytes.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        if (item.size() != 2 || !std::isxdigit(static_cast<unsigned char>(item[0])) || !std::isxdigit(static_cast<unsigned char>(item[1])))
            return std::nullopt;
        raw += static_cast<char>(std::stoi(std::string(item), nullptr, 16));
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    std::string text = utf8_from_utf16le(raw);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

}

std::vector<ExportedValue> read_exported_string_values(std::string_view bytes, std::string_view key)
{
    if (bytes.starts_with("\xFF\xFE"))
        bytes.remove_prefix(2);
    std::vector<ExportedValue> values;
    std::string wanted = lower_ascii("[" + std::string(key) + "]");
    bool inside = false;
    for (auto const& line : logical_lines(utf8_from_utf16le(bytes))) {
        if (line.starts_with('[')) {
            // Key names are compared as the registry does, without regard to letter case.
            inside = lower_ascii(line) == wanted;
            continue;
        }
        if (!inside)
            continue;
        std::size_t at = 0;
        std::string name;
        if (line.starts_with('@')) {
            at = 1;
        } else if (auto quoted = quoted_text(line, at)) {
            name = *quoted;
        } else {
            continue;
        }
        if (at >= line.size() || line[at] != '=')
            continue;
        ++at;
        std::string_view value = std::string_view(line).substr(at);
        if (value.starts_with('"')) {
            if (auto text = quoted_text(line, at))
                values.push_back({ std::move(name), std::move(*text) });
        } else if (value.starts_with("hex(2):")) {
            if (auto text = expandable_text(value.substr(7)))
                values.push_back({ std::move(name), std::move(*text) });
        }
    }
    return values;
}

}
