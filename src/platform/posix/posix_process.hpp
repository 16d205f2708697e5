#pragma once

#include "platform.hpp"

namespace tamsi {

// Platform::run_program for POSIX systems.
Result<ProgramRun> run_posix_program(std::filesystem::path const& program, std::span<std::string const> arguments, std::chrono::milliseconds time_limit);

}
