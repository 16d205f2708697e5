#pragma once

#include "util/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamsi {

// When a change to a place takes effect, as people read it: "now", "when applications start
// again", "at the next login".
std::string_view takes_effect_words(std::string_view takes_effect);

// The places of a cursor_change_report reply, one line each ("GNOME: now"); nothing for null.
Result<std::string> change_report_lines(std::string_view report_json);

// The where_cursor_is_set reply for people: the theme and size in use, one line per place with
// what it names and when a change there takes effect, whether they agree, the traps found, and,
// with a flatpak_cursor_path reply that is not null, Flatpak applications' cursor path.
Result<std::string> where_report_lines(std::string_view where_json, std::optional<std::string> const& flatpak_json);

}
