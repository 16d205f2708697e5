#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamsi::shell {

// The desktop entry that makes the program the handler of its apply links on Linux desktops:
// `exe` is the running executable's path, started with the link as its one argument.
std::string apply_link_desktop_entry(std::string_view exe);

// `exe` as one argument of a desktop entry's Exec key: quoted, with the escapes the desktop entry
// rules ask for inside quotes and then in string values, and "%" doubled.
std::string desktop_exec_argument(std::string_view exe);

// The program that a desktop entry starts: the first argument of the Exec key of its
// [Desktop Entry] group, with the string value's escapes and the argument's quoting undone. Nothing
// when the entry has no such key or its argument is not closed.
std::optional<std::string> desktop_entry_program(std::string_view entry);

// The text of a mimeapps.list with `desktop_id` as the default application for `mime_type`; every
// other line of `text` stays as it was.
std::string with_default_application(std::string_view text, std::string_view mime_type, std::string_view desktop_id);

}
