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

std::optional<std::string_view> group_of_header(std::string_view line)
{
    auto trimmed = trim_white_space(line);
    if (trimmed.starts_with('[') && trimmed.ends_with(']'))
        return trimmed.substr(1, trimmed.size() - 2);
    return std::nullopt;
}

bool names_key(std::string_view line, std::string_view key)
{
    auto trimmed = trim_white_space(line);
    auto equals = trimmed.find('=');
    return equals != std::string_view::npos && trim_white_space(trimmed.substr(0, equals)) == key;
}

// Which lines are the group's headers, and which hold the key in the group (every group of that
// name: readers merge them).
struct GroupLines {
    std::vector<bool> is_header;
    std::vector<bool> is_key;
};

GroupLines classify(std::vector<TextLine> const& lines, std::string_view group, std::string_view key)
{
    GroupLines classified { std::vector<bool>(lines.size()), std::vector<bool>(lines.size()) };
    std::optional<std::string_view> current;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (auto header = group_of_header(lines[index].content)) {
            current = header;
            classified.is_header[index] = !group.empty() && *header == group;
            continue;
        }
        // An empty group is the lines before any header.
        bool in_group = group.empty() ? !current : current == group;
        classified.is_key[index] = in_group && names_key(lines[index].content, key);
    }
    return classified;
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

std::optional<std::string> ini_value(std::string_view text, std::string_view group, std::string_view key)
{
    auto lines = text_lines(text);
    auto classified = classify(lines, group, key);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (classified.is_key[index]) {
            auto content = trim_white_space(lines[index].content);
            return std::string(trim_white_space(content.substr(content.find('=') + 1)));
        }
    }
    return std::nullopt;
}

std::string with_ini_value(std::string_view text, std::string_view group, std::string_view key, std::optional<std::string> const& value)
{
    auto lines = text_lines(text);
    auto [is_header, is_key] = classify(lines, group, key);
    bool has_key = std::ranges::find(is_key, true) != is_key.end();
    auto has_group = std::ranges::find(is_header, true);

    std::string edited;
    if (group.empty() && !has_key) {
        // A new line goes before the first header, else at the end of a file that has none.
        bool placed = !value;
        for (auto const& line : lines) {
            if (!placed && group_of_header(line.content)) {
                edited += fmt::format("{}={}\n", key, single_line(*value));
                placed = true;
            }
            edited += line.content;
            edited += line.end;
        }
        if (!placed) {
            // At the end, the new line takes the file's last line end, none included, so that
            // removing it gives back the file as it was.
            bool line_end = edited.empty() || edited.ends_with('\n');
            edited += fmt::format("{}{}={}{}", line_end ? "" : "\n", key, single_line(*value), line_end ? "\n" : "");
        }
        return edited;
    }
    for (std::size_t index = 0; index < lines.size(); ++index) {
        auto const& line = lines[index];
        if (is_key[index]) {
            // Every line of the key is edited, or removed: readers take the last one.
            if (value)
                edited += fmt::format("{}={}{}", line.content.substr(0, line.content.find('=')), single_line(*value), line.end);
            continue;
        }
        edited += line.content;
        edited += line.end;
        if (value && !has_key && is_header.begin() + static_cast<std::ptrdiff_t>(index) == has_group) {
            if (line.end.empty())
                edited += "\n";
            edited += fmt::format("{}={}\n", key, single_line(*value));
        }
    }
    if (value && !group.empty() && has_group == is_header.end()) {
        if (!edited.empty() && !edited.ends_with('\n'))
            edited += "\n";
        edited += fmt::format("[{}]\n{}={}\n", group, key, single_line(*value));
    }
    return edited;
}

IniKeyRecord record_ini_key(SettingsFileKind kind, std::string_view text, std::string_view group, std::string_view key)
{
    IniKeyRecord record;
    record.kind = kind;
    auto lines = text_lines(text);
    auto [is_header, is_key] = classify(lines, group, key);
    record.group = std::ranges::find(is_header, true) != is_header.end();
    record.final_line_end = lines.empty() || !lines.back().end.empty();
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (is_key[index])
            record.lines.emplace_back(lines[index].content);
    }
    return record;
}

std::string restored_ini_key(std::string_view text, std::string_view group, std::string_view key, IniKeyRecord const& record)
{
    auto lines = text_lines(text);
    auto [is_header, is_key] = classify(lines, group, key);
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
                if (group_of_header(restored[index].content)) {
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
            restored.push_back({ fmt::format("[{}]", group), "\n" });
            at = restored.size();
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
        for (std::size_t index = restored.size(); index-- > 0;) {
            if (group_of_header(restored[index].content) != group)
                continue;
            bool empty = index + 1 == restored.size() || group_of_header(restored[index + 1].content);
            if (!empty)
                continue;
            bool last = index + 1 == restored.size();
            restored.erase(restored.begin() + static_cast<std::ptrdiff_t>(index));
            if (last && !record.final_line_end && !restored.empty())
                restored.back().end.clear();
        }
    }
    return joined(restored);
}

}
