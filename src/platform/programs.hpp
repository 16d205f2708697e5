#pragma once

#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tamsi {

// The most of each of a tool's outputs that is read: a settings tool answers in a line, and the
// registry tool's errors in a few.
inline constexpr std::size_t MAX_PROGRAM_OUTPUT_BYTES = 1u << 20;

// How one run of the registry tool ended. A tool ended by the program has the exit code of a
// killed process.
struct ToolRun {
    enum class End {
        Exited,
        // Still running when its time was up; it has been ended.
        TimedOut,
        // It wrote more than MAX_PROGRAM_OUTPUT_BYTES to one of its outputs; it has been ended
        // there, what it wrote is cut at that bound, and it has the exit code of a killed process
        // (on Windows, 1), so that no caller takes the cut output for an answer.
        TooMuchOutput,
    };
    End end { End::Exited };
    std::uint32_t exit_code { 0 };
    // The raw bytes the tool wrote to its standard error.
    std::string standard_error;
};

// How one run of a desktop tool ended, and what it wrote.
struct ProgramRun {
    ToolRun::End end { ToolRun::End::Exited };
    std::uint32_t exit_code { 0 };
    std::string standard_output;
    std::string standard_error;
};

// Starting other programs: the desktop's opener and its settings tools.
class Programs {
public:
    virtual ~Programs() = default;

    // Starts `program` with each of `arguments` as one separate argument and returns once it has
    // started, without waiting for it or watching it. The error is the operating system's text.
    virtual Result<void> start_program(std::filesystem::path const& program, std::span<std::string const> arguments) const = 0;

    // Starts `program` as start_program does, then watches it for up to `watch`: answers its exit
    // status (128 and the signal's number for one a signal ended) when it ended within that time,
    // or nothing when it still runs, and it is left to run. Where a program's status says nothing
    // (Windows' Explorer exits with 1 when it has opened a folder) this only starts it.
    virtual Result<std::optional<std::uint32_t>> start_program_watched(std::filesystem::path const& program, std::span<std::string const> arguments,
        [[maybe_unused]] std::chrono::milliseconds watch) const
    {
        if (auto started = start_program(program, arguments); !started)
            return failure(std::move(started.error()));
        return std::nullopt;
    }

    // Runs `program` with each of `arguments` as one separate argument and no input, captures its
    // standard output and standard error, and waits for it to end, but no longer than `time_limit`:
    // a program still running then is ended. The error says why it could not be started.
    virtual Result<ProgramRun> run_program(std::filesystem::path const& program, std::span<std::string const> arguments, std::chrono::milliseconds time_limit) const = 0;
};

}
