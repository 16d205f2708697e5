#include "ini_file.hpp"

#include "desktop_settings.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tamsi {

std::vector<TextLine> text_lines(std::string_view text)
{
    std::vector<TextLine> lines;
    while (!text.empty()) {
        auto newline = text.find('\n');
        auto length = newline == std::string_view::npos ? text.size() : newline;
        auto content = text.substr(0, length);
        std::string_view end = newline == std::string_view::npos ? std::string_view {} : text.substr(length, 1);
        if (content.ends_with('\r')) {
            content.remove_suffix(1);
            end = text.substr(content.size(), end.size() + 1);
        }
        lines.push_back({ content, end });
        text.remove_prefix(content.size() + end.size());
    }
    return lines;
}

namespace {

// The group a line opens: `[group]` in an INI file, `group {` in a KDL one; none in the spaced form.
std::optional<std::string_view> group_of_header(std::string_view line, LineSyntax syntax)
{
    auto trimmed = trim_white_space(line);
    if (syntax == LineSyntax::Ini && trimmed.starts_with('[') && trimmed.ends_with(']'))
        return trimmed.substr(1, trimmed.size() - 2);
    if (syntax == LineSyntax::Kdl && trimmed.ends_with('{')) {
        auto name = trim_white_space(trimmed.substr(0, trimmed.size() - 1));
        if (!name.empty() && name.find_first_of(" \t\"{};/") == std::string_view::npos)
            return name;
    }
    return std::nullopt;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool names_key(std::string_view line, std::string_view key, LineSyntax syntax)
{
    auto trimmed = trim_white_space(line);
    if (syntax == LineSyntax::Ini) {
        auto equals = trimmed.find('=');
        return equals != std::string_view::npos && trim_white_space(trimmed.substr(0, equals)) == key;
    }
    return trimmed.starts_with(key) && trimmed.size() > key.size() && is_blank(trimmed[key.size()]);
}

// The line's text up to where its value starts: `key=` in an INI file, the key and the blanks after
// it in the other forms.
std::string_view before_value(std::string_view line, std::string_view key, LineSyntax syntax)
{
    if (syntax == LineSyntax::Ini)
        return line.substr(0, line.find('=') + 1);
    auto end = line.find(key) + key.size();
    while (end < line.size() && is_blank(line[end]))
        ++end;
    return line.substr(0, end);
}

std::string key_line(std::string_view key, std::string const& value, LineSyntax syntax)
{
    switch (syntax) {
    case LineSyntax::Ini:
        return fmt::format("{}={}", key, single_line(value));
    case LineSyntax::Spaced:
        return fmt::format("{} {}", key, single_line(value));
    case LineSyntax::Kdl:
        break;
    }
    return fmt::format("    {} {}", key, single_line(value));
}

// How much deeper a KDL line leaves the nesting of blocks: its braces outside strings and comments.
int depth_change(std::string_view line)
{
    int change = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            break;
        } else if (c == '{') {
            ++change;
        } else if (c == '}') {
            --change;
        }
    }
    return change;
}

// Which lines are the group's headers, and which hold the key in the group (every group of that
// name: readers merge them). `foreign` tells of a KDL group written in a form this reader does not
// edit.
struct GroupLines {
    std::vector<bool> is_header;
    std::vector<bool> is_key;
    bool foreign { false };
};

GroupLines classify(std::vector<TextLine> const& lines, std::string_view group, std::string_view key, LineSyntax syntax)
{
    GroupLines classified { std::vector<bool>(lines.size()), std::vector<bool>(lines.size()) };
    if (syntax == LineSyntax::Kdl) {
        int depth = 0;
        bool in_group = false;
        for (std::size_t index = 0; index < lines.size(); ++index) {
            auto content = lines[index].content;
            if (depth == 0) {
                auto trimmed = trim_white_space(content);
                if (group_of_header(content, syntax) == group) {
                    classified.is_header[index] = in_group = true;
                } else if (trimmed.substr(0, trimmed.find_first_of(" \t{;")) == group) {
                    classified.foreign = true;
                }
            } else if (depth == 1 && in_group) {
                classified.is_key[index] = names_key(content, key, syntax);
            }
            depth += depth_change(content);
            if (depth <= 0) {
                depth = 0;
                in_group = false;
            }
        }
        return classified;
    }
    std::optional<std::string_view> current;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (auto header = group_of_header(lines[index].content, syntax)) {
            current = header;
            classified.is_header[index] = !group.empty() && *header == group;
            continue;
        }
        // An empty group is the lines before any header.
        bool in_group = group.empty() ? !current : current == group;
        classified.is_key[index] = in_group && names_key(lines[index].content, key, syntax);
    }
    return classified;
}

// The lines a group of its own is written as, around its keys' lines.
std::string group_opening(std::string_view group, LineSyntax syntax)
{
    return syntax == LineSyntax::Kdl ? fmt::format("{} {{", group) : fmt::format("[{}]", group);
}

struct OwnedLine {
    std::string content;
    std::string end;
};

std::string joined(std::vector<OwnedLine> const& lines)
{
    std::string text;
    for (auto const& line : lines)
        text += line.content + line.end;
    return text;
}

}

std::optional<std::string> ini_value(std::string_view text, std::string_view group, std::string_view key, LineSyntax syntax)
{
    auto lines = text_lines(text);
    auto classified = classify(lines, group, key, syntax);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (classified.is_key[index]) {
            auto content = trim_white_space(lines[index].content);
            auto value = trim_white_space(content.substr(before_value(content, key, syntax).size()));
            if (syntax == LineSyntax::Kdl && value.ends_with(';'))
                value = trim_white_space(value.substr(0, value.size() - 1));
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::string with_ini_value(std::string_view text, std::string_view group, std::string_view key, std::optional<std::string> const& value, LineSyntax syntax)
{
    auto lines = text_lines(text);
    auto [is_header, is_key, foreign] = classify(lines, group, key, syntax);
    if (foreign)
        return std::string(text);
    bool has_key = std::ranges::find(is_key, true) != is_key.end();
    auto has_group = std::ranges::find(is_header, true);

    std::string edited;
    if (group.empty() && !has_key) {
        // A new line goes before the first header, else at the end of a file that has none.
        bool placed = !value;
        for (auto const& line : lines) {
            if (!placed && group_of_header(line.content, syntax)) {
                edited += key_line(key, *value, syntax) + "\n";
                placed = true;
            }
            edited += line.content;
            edited += line.end;
        }
        if (!placed) {
            // At the end, the new line takes the file's last line end, none included, so that
            // removing it gives back the file as it was.
            bool line_end = edited.empty() || edited.ends_with('\n');
            edited += fmt::format("{}{}{}", line_end ? "" : "\n", key_line(key, *value, syntax), line_end ? "\n" : "");
        }
        return edited;
    }
    for (std::size_t index = 0; index < lines.size(); ++index) {
        auto const& line = lines[index];
        if (is_key[index]) {
            // Every line of the key is edited, or removed: readers take the last one.
            if (value)
                edited += fmt::format("{}{}{}", before_value(line.content, key, syntax), single_line(*value), line.end);
            continue;
        }
        edited += line.content;
        edited += line.end;
        if (value && !has_key && is_header.begin() + static_cast<std::ptrdiff_t>(index) == has_group) {
            if (line.end.empty())
                edited += "\n";
            edited += key_line(key, *value, syntax) + "\n";
        }
    }
    if (value && !group.empty() && has_group == is_header.end()) {
        if (!edited.empty() && !edited.ends_with('\n'))
            edited += "\n";
        edited += group_opening(group, syntax) + "\n" + key_line(key, *value, syntax) + "\n";
        if (syntax == LineSyntax::Kdl)
            edited += "}\n";
    }
    return edited;
}

IniKeyRecord record_ini_key(SettingsFileKind kind, std::string_view text, std::string_view group, std::string_view key, LineSyntax syntax)
{
    IniKeyRecord record;
    record.kind = kind;
    auto lines = text_lines(text);
    auto [is_header, is_key, foreign] = classify(lines, group, key, syntax);
    record.group = std::ranges::find(is_header, true) != is_header.end();
    record.final_line_end = lines.empty() || !lines.back().end.empty();
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (is_key[index])
            record.lines.emplace_back(lines[index].content);
    }
    return record;
}

std::string restored_ini_key(std::string_view text, std::string_view group, std::string_view key, IniKeyRecord const& record, LineSyntax syntax)
{
    auto lines = text_lines(text);
    auto [is_header, is_key, foreign] = classify(lines, group, key, syntax);
    // A group this program cannot edit was never edited.
    if (foreign)
        return std::string(text);
    auto key_count = static_cast<std::size_t>(std::ranges::count(is_key, true));

    std::vector<OwnedLine> restored;
    std::optional<std::size_t> first_key;
    std::size_t next_recorded = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        auto const& line = lines[index];
        if (!is_key[index]) {
            restored.push_back({ std::string(line.content), std::string(line.end) });
            continue;
        }
        if (key_count == record.lines.size()) {
            // The same number of lines: each goes back where it was, its line end kept.
            restored.push_back({ record.lines[next_recorded++], std::string(line.end) });
        } else if (!first_key) {
            first_key = restored.size();
        }
    }
    if (key_count != record.lines.size() && !record.lines.empty()) {
        auto at = first_key;
        if (!at && group.empty()) {
            // Before the first header, else at the end.
            at = restored.size();
            for (std::size_t index = 0; index < restored.size(); ++index) {
                if (group_of_header(restored[index].content, syntax)) {
                    at = index;
                    break;
                }
            }
        }
        if (!at) {
            // After the group's first header, else in a group of its own at the end.
            for (std::size_t index = 0; index < lines.size() && !at; ++index) {
                if (is_header[index])
                    at = index + 1;
            }
        }
        std::vector<OwnedLine> inserted;
        for (auto const& content : record.lines)
            inserted.push_back({ content, "\n" });
        if (!at) {
            if (!restored.empty() && restored.back().end.empty())
                restored.back().end = "\n";
            restored.push_back({ group_opening(group, syntax), "\n" });
            at = restored.size();
            if (syntax == LineSyntax::Kdl)
                restored.push_back({ "}", "\n" });
        } else if (*at > 0 && restored[*at - 1].end.empty()) {
            restored[*at - 1].end = "\n";
        }
        restored.insert(restored.begin() + static_cast<std::ptrdiff_t>(*at), inserted.begin(), inserted.end());
    }
    if (group.empty() && record.lines.empty() && !lines.empty() && is_key.back() && lines.back().end.empty() && !restored.empty()) {
        // A line added at the end of a file with no final line end gave the line before it one.
        restored.back().end.clear();
    }
    if (!record.group && !group.empty()) {
        // A header of the group followed by no line of its own was added with the key: it goes.
        // In KDL only a block at the top is the group: one of that name inside another node is the user's.
        std::vector<bool> at_top(restored.size(), true);
        if (syntax == LineSyntax::Kdl) {
            int depth = 0;
            for (std::size_t index = 0; index < restored.size(); ++index) {
                at_top[index] = depth == 0;
                depth = std::max(0, depth + depth_change(restored[index].content));
            }
        }
        for (std::size_t index = restored.size(); index-- > 0;) {
            if (!at_top[index] || group_of_header(restored[index].content, syntax) != group)
                continue;
            // A KDL block is empty when its closing brace follows its header.
            std::size_t length = syntax == LineSyntax::Kdl ? 2 : 1;
            bool empty = syntax == LineSyntax::Kdl
                ? index + 1 < restored.size() && trim_white_space(restored[index + 1].content) == "}"
                : index + 1 == restored.size() || group_of_header(restored[index + 1].content, syntax);
            if (!empty)
                continue;
            bool last = index + length == restored.size();
            restored.erase(restored.begin() + static_cast<std::ptrdiff_t>(index), restored.begin() + static_cast<std::ptrdiff_t>(index + length));
            if (last && !record.final_line_end && !restored.empty())
                restored.back().end.clear();
        }
    }
    return joined(restored);
}

}
