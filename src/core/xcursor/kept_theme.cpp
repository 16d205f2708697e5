/*
 * Writes and reads a kept theme's list of cursor names, each line a name, a tab, a file name and a
 * line feed. The writer checks nothing; the reader checks both fields and refuses the whole text
 * at the first bad line.
 */
#include "kept_theme.hpp"

#include <algorithm>
#include <set>

namespace tamsi {

bool is_kept_cursor_name(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name.front() == '.')
        return false;
    // Bytes from 0x80 up fail whether char is signed (negative, so below the space) or not (above
    // 0x7f).
    return std::ranges::all_of(name, [](char c) { return c > ' ' && c < 0x7f && c != '/' && c != '\\'; });
}

std::string write_kept_cursor_names(std::vector<KeptCursorName> const& names)
{
    std::string text;
    for (auto const& entry : names) {
        text += entry.name;
        text += '\t';
        text += entry.file;
        text += '\n';
    }
    return text;
}

Result<std::vector<KeptCursorName>> read_kept_cursor_names(std::string_view text)
{
    if (text.size() > MAX_KEPT_NAMES_BYTES)
        return failure("the kept theme's names file is too large");
    std::vector<KeptCursorName> names;
    std::set<std::string_view> seen;
    while (!text.empty()) {
        auto end = text.find('\n');
        // Even the last line needs its line feed; empty text gives an empty list.
        if (end == std::string_view::npos)
            return failure("the kept theme's names file is cut short");
        auto line = text.substr(0, end);
        text.remove_prefix(end + 1);
        auto tab = line.find('\t');
        if (tab == std::string_view::npos)
            return failure("a line of the kept theme's names file is damaged");
        auto name = line.substr(0, tab);
        auto file = line.substr(tab + 1);
        // A second tab ends up in `file` and is refused here. Names must be unique, but several
        // may share one file.
        if (!is_kept_cursor_name(name) || !is_kept_cursor_name(file) || !seen.insert(name).second)
            return failure("a line of the kept theme's names file is damaged");
        names.push_back({ std::string(name), std::string(file) });
    }
    return names;
}

}
