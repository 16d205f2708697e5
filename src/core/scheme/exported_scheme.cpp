/*
 * Parses the text of a registry export and picks out the values of one key. The bytes are decoded
 * to UTF-8, split into lines with continued hex data joined, and reduced to name and data pairs
 * for the wanted key; the two public readers then each interpret the data types they know. Entries
 * that do not parse are skipped rather than reported, so a caller sees a malformed value as an
 * absent one.
 */
#include "exported_scheme.hpp"

#include "util/utf8.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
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
        // Continuation lines are indented, and the spaces would otherwise end up inside the byte
        // list. For a blank line the search gives npos, which min turns into the line's whole
        // length.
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
    // Something is left here only when the text ends in the middle of a continuation.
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
        // Whatever follows a backslash is taken literally, so an escaped quote does not end the
        // text and C:\\a becomes C:\a.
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
        // Checking both digits first keeps std::stoi from throwing, and from accepting forms such
        // as a sign or a leading space.
        if (item.size() != 2 || !std::isxdigit(static_cast<unsigned char>(item[0])) || !std::isxdigit(static_cast<unsigned char>(item[1])))
            return std::nullopt;
        raw += static_cast<char>(std::stoi(std::string(item), nullptr, 16));
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    std::string text = utf8_from_utf16le(raw);
    // The terminator is stored with the value: 25,00,53,00,00,00 decodes to "%S" and one NUL,
    // which is dropped here.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

}

namespace {

// One value line of the key: its name ("" for the default value) and everything after its "=",
// as the export writes it.
struct RawValue {
    std::string name;
    std::string data;
};

// Collects the pairs in file order without interpreting the data or merging repeated names, which
// is left to the callers.
std::vector<RawValue> raw_values(std::string_view bytes, std::string_view key)
{
    if (bytes.starts_with("\xFF\xFE"))
        bytes.remove_prefix(2);
    std::vector<RawValue> values;
    // The brackets are part of the comparison, so the whole header line must match and the section
    // of a subkey does not count as the key.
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
        // An unquoted @ stands for the default value and leaves the name empty. Lines starting
        // with neither @ nor a quoted name, such as blank ones, are passed over.
        if (line.starts_with('@')) {
            at = 1;
        } else if (auto quoted = quoted_text(line, at)) {
            name = *quoted;
        } else {
            continue;
        }
        if (at >= line.size() || line[at] != '=')
            continue;
        values.push_back({ std::move(name), line.substr(at + 1) });
    }
    return values;
}

}

std::vector<ExportedValue> read_exported_string_values(std::string_view bytes, std::string_view key)
{
    std::vector<ExportedValue> values;
    for (auto& raw : raw_values(bytes, key)) {
        std::string_view value = raw.data;
        if (value.starts_with('"')) {
            std::size_t at = 0;
            if (auto text = quoted_text(value, at))
                values.push_back({ std::move(raw.name), std::move(*text) });
        } else if (value.starts_with("hex(2):")) {
            // 7 is the length of "hex(2):", the export's mark for an expandable string.
            if (auto text = expandable_text(value.substr(7)))
                values.push_back({ std::move(raw.name), std::move(*text) });
        }
    }
    return values;
}

std::optional<std::uint32_t> read_exported_dword_value(std::string_view bytes, std::string_view key, std::string_view name)
{
    std::optional<std::uint32_t> found;
    for (auto const& raw : raw_values(bytes, key)) {
        // Value names, like key names, are compared without regard to letter case.
        if (lower_ascii(raw.name) != lower_ascii(std::string(name)) || !raw.data.starts_with("dword:"))
            continue;
        std::string_view digits = std::string_view(raw.data).substr(6);
        std::uint32_t value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // Exactly eight digits are required, all of them consumed, which also rules out overflow
        // of 32 bits: 0000001e gives 30, while 1e is ignored. If the name occurs more than once,
        // the last well-formed value wins.
        if (error == std::errc {} && end == digits.data() + digits.size() && digits.size() == 8)
            found = value;
    }
    return found;
}

}
