#pragma once

// Pieces of the Windows platform layer that its tests reach directly.

#include "platform.hpp"

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tamsi::windows {

// Invalid UTF-8 becomes U+FFFD, and so does an unpaired surrogate the other way.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

// The system's description of a Windows error code followed by " (os error N)".
std::string error_text(unsigned long code);

// The command line that hands `program` exactly these arguments under the quoting rules that
// CommandLineToArgvW and the C runtime follow: no argument can split, merge or swallow another.
std::wstring command_line(std::filesystem::path const& program, std::span<std::string const> arguments);

// `path` without a leading "\\?\" ("\\?\C:\x" becomes "C:\x", "\\?\UNC\host\share" becomes
// "\\host\share"); any other path unchanged.
std::wstring without_verbatim_prefix(std::wstring_view path);

// Starts `program` with its standard input and output on the null device and its standard error
// on a pipe, collects what it writes there and waits for it, ending it after `time_limit`.
Result<ToolRun> run_and_capture(std::filesystem::path const& program, std::span<std::string const> arguments, std::chrono::milliseconds time_limit);

// Starts `program` and returns once it runs; nothing is inherited and nobody waits for it.
Result<void> start_detached(std::filesystem::path const& program, std::span<std::string const> arguments);

// Writes the registry keys that make Windows start `executable` for links of `scheme`.
Result<void> register_url_scheme_for(std::string_view scheme, std::wstring const& executable);

}
