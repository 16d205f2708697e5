#include "desktop_entry.hpp"

#include <fmt/format.h>
#include <vector>

namespace tamsi::shell {

std::string desktop_exec_argument(std::string_view exe)
{
    // First the quoting rule for arguments, then the escapes of string values ("\\" and the
    // whitespace escapes), so a backslash in the path ends up as four.
    std::string quoted = "\"";
    for (char c : exe) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        case '%':
            // A field code starts with "%"; a literal one is doubled.
            value += "%%";
            break;
        default:
            value += c;
        }
    }
    return value;
}

std::string apply_link_desktop_entry(std::string_view exe)
{
    // NoDisplay: the entry exists for the link handler only and adds nothing to the menus.
    return fmt::format("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Tamsi Cursors\n"
                       "Comment=Mouse-cursor packs for your desktop\n"
                       "Exec={} %u\n"
                       "Terminal=false\n"
                       "NoDisplay=true\n"
                       "MimeType=x-scheme-handler/tamsicursors;\n",
        desktop_exec_argument(exe));
}

namespace {

std::string_view trimmed(std::string_view text)
{
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}

std::optional<std::string> desktop_entry_program(std::string_view entry)
{
    std::optional<std::string_view> exec;
    bool in_group = false;
    for (std::size_t start = 0; start < entry.size() && !exec;) {
        std::size_t end = entry.find('\n', start);
        if (end == std::string_view::npos)
            end = entry.size();
        std::string_view line = trimmed(entry.substr(start, end - start));
        start = end + 1;
        if (line.starts_with('[')) {
            in_group = line == "[Desktop Entry]";
            continue;
        }
        std::size_t equals = line.find('=');
        if (in_group && equals != std::string_view::npos && trimmed(line.substr(0, equals)) == "Exec")
            exec = trimmed(line.substr(equals + 1));
    }
    if (!exec)
        return std::nullopt;

    // The string value's escapes first, as desktop_exec_argument wrote them last.
    std::string value;
    for (std::size_t i = 0; i < exec->size(); ++i) {
        char c = (*exec)[i];
        if (c == '\\' && i + 1 < exec->size()) {
            switch ((*exec)[++i]) {
            case 's':
                value += ' ';
                break;
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            default:
                value += (*exec)[i];
            }
        } else {
            value += c;
        }
    }

    // Then the first argument: in quotes, where a backslash escapes the next character, or plain up
    // to the first space; "%%" is a literal "%".
    std::string program;
    bool const quoted = value.starts_with('"');
    std::size_t i = quoted ? 1 : 0;
    for (; i < value.size(); ++i) {
        char c = value[i];
        if (quoted && c == '"')
            return program;
        if (!quoted && c == ' ')
            break;
        if (quoted && c == '\\' && i + 1 < value.size())
            c = value[++i];
        else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%')
            ++i;
        program += c;
    }
    if (quoted || program.empty())
        return std::nullopt;
    return program;
}

std::string with_default_application(std::string_view text, std::string_view mime_type, std::string_view desktop_id)
{
    constexpr std::string_view GROUP = "[Default Applications]";
    std::string const entry = fmt::format("{}={}", mime_type, desktop_id);

    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    std::vector<std::string> result;
    bool in_group = false;
    bool placed = false;
    // Where the entry goes when the group lacks the key: after the group's last non-empty line.
    std::size_t insert_at = 0;
    bool group_seen = false;
    for (std::string_view line : lines) {
        std::string_view content = trimmed(line);
        if (content.starts_with('[')) {
            in_group = content == GROUP;
            if (in_group) {
                group_seen = true;
                insert_at = result.size() + 1;
            }
        } else if (in_group && !content.empty() && !content.starts_with('#')) {
            std::size_t equals = content.find('=');
            if (equals != std::string_view::npos && trimmed(content.substr(0, equals)) == mime_type) {
                // The first line of the key takes the entry; later ones would override it, so they go.
                if (!placed) {
                    result.push_back(entry);
                    placed = true;
                    insert_at = result.size();
                }
                continue;
            }
        }
        result.emplace_back(line);
        if (in_group && !content.empty())
            insert_at = result.size();
    }
    if (!placed) {
        if (group_seen) {
            result.insert(result.begin() + static_cast<std::ptrdiff_t>(insert_at), entry);
        } else {
            if (!result.empty() && !trimmed(result.back()).empty())
                result.emplace_back();
            result.emplace_back(GROUP);
            result.push_back(entry);
        }
    }
    std::string joined;
    for (std::string const& line : result) {
        joined += line;
        joined += '\n';
    }
    return joined;
}

}
