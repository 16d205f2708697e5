#pragma once

#include "desktop_opener.hpp"
#include "platform.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamsi {

// The beginning every author link must have to be opened: the creator-profile site's home page.
// Set at build time (TAMSI_CREATOR_PROFILE_PREFIX).
extern std::string_view const creator_profile_prefix;

// True when `url` begins with `prefix`, byte for byte (nothing trimmed, decoded or case-folded),
// and holds no character that ends a command-line argument: no double quote, white space or
// control character, none of which a URL may hold unencoded.
bool is_allowed_creator_profile(std::string_view url, std::string_view prefix);

// How long an opener is watched after it starts: the desktop's opener hands the target to a
// program and ends at once, and says by its exit status when it found none. One still running
// then (an opener that runs a browser in its own process) is left to run.
inline constexpr std::chrono::milliseconds OPENER_WATCH { 2000 };

// Starts the shell opener `opener` on `target` and watches it; a non-zero exit status within the
// watch is an error that says what the opener reported ("xdg-open found no program to open it
// (exit status 3)").
Result<void> start_shell_opener(Programs const& programs, std::filesystem::path const& opener, std::string const& target);

// Creates the library root if needed and shows it with `opener`, or the platform's shell opener
// when there is none (started through `programs` and watched, see start_shell_opener).
Result<void> open_cursor_library(FileSystem const& files, Programs const& programs, Desktop const& desktop, DesktopOpener* opener = nullptr);

// Opens the author link of the installed pack `pack_id` the same way.
Result<void> open_creator_profile(FileSystem const& files, Programs const& programs, Desktop const& desktop, std::string_view pack_id, DesktopOpener* opener = nullptr);

}
