#pragma once

#include "platform.hpp"

namespace tamsi {

// Programs::run_program for POSIX systems.
Result<ProgramRun> run_posix_program(std::filesystem::path const& program, std::span<std::string const> arguments, std::chrono::milliseconds time_limit);

// Programs::start_program for POSIX systems.
Result<void> start_posix_program(std::filesystem::path const& program, std::span<std::string const> arguments);

// Programs::start_program_watched for POSIX systems.
Result<std::optional<std::uint32_t>> start_watched_posix_program(std::filesystem::path const& program, std::span<std::string const> arguments, std::chrono::milliseconds watch);

// The file system seam for POSIX systems.
FileSystem const& posix_file_system();

}
