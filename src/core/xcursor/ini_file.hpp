#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// A file of the user's that holds a cursor setting among others. A symbolic link (at the file or at
// its folder), a folder or a device in its place, or a file that cannot be read, is never written
// to: it is only ever recorded as Link, the user's to keep.
enum class SettingsFileKind { None, File, Link };

// One line of a text with its end ("\n", "\r\n" or none at the very end).
struct TextLine {
    std::string_view content;
    std::string_view end;
};
std::vector<TextLine> text_lines(std::string_view text);

// How a settings file writes its lines of settings and their groups.
enum class LineSyntax {
    // `key=value` lines under `[group]` headers (index.theme, kcminputrc, GTK's settings.ini).
    Ini,
    // `key value` lines, in no group (xsettingsd.conf).
    Spaced,
    // KDL nodes: `key value` lines inside a `group {` ... `}` block (niri's config.kdl). A group
    // written in any other form (on one line, say) is left alone, and no second one is added.
    Kdl,
};

// The value of `key` in `group` of a settings file, trimmed (for KDL, without the `;` that may end it).
std::optional<std::string> ini_value(std::string_view text, std::string_view group, std::string_view key, LineSyntax syntax = LineSyntax::Ini);

// `text` with `key` in `group` set to `value`, or its line removed where `value` is absent. A line
// that is there is edited in place; a new one follows the group's header, and a missing group is
// added at the end. Every other byte is kept.
std::string with_ini_value(std::string_view text, std::string_view group, std::string_view key, std::optional<std::string> const& value,
    LineSyntax syntax = LineSyntax::Ini);

// What one key of a group held before this program edited it, enough to put the file back byte for
// byte: the key's lines as written (duplicates included), whether the group was there at all, and
// whether the file ended with a line end.
struct IniKeyRecord {
    SettingsFileKind kind { SettingsFileKind::None };
    std::vector<std::string> lines;
    bool group { false };
    bool final_line_end { true };

    bool operator==(IniKeyRecord const&) const = default;
};

IniKeyRecord record_ini_key(SettingsFileKind kind, std::string_view text, std::string_view group, std::string_view key, LineSyntax syntax = LineSyntax::Ini);

// `text` with the key's lines as `record` holds them: the same lines in the same places where the
// key still has as many lines, else at the first of them. A group that the record says was not
// there goes again once it holds nothing, and so does the line end added before it.
std::string restored_ini_key(std::string_view text, std::string_view group, std::string_view key, IniKeyRecord const& record,
    LineSyntax syntax = LineSyntax::Ini);

}
