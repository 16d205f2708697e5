/*
 * Binds the platform interfaces to their POSIX implementations. Programs are started and run by
 * the functions of posix_process, and settings go through GIO, while cursor reloads, link schemes
 * and the registry tool answer with a failure. The classes here hold no data, so one constant
 * object of each serves every call.
 */
#include "gio_settings_store.hpp"
#include "platform.hpp"
#include "posix_process.hpp"

#include <cstdlib>
#include <fmt/format.h>

namespace tamsi {

namespace {

// The registry tool and the Windows cursor reload have no counterpart here: cursors are applied
// as Xcursor themes, so these answer with this reason.
constexpr char const SCHEME_APPLY_UNAVAILABLE[] = "applying cursor schemes is not available on this system yet";

class PosixPrograms final : public Programs {
public:
    Result<void> start_program(std::filesystem::path const& program, std::span<std::string const> arguments) const override
    {
        return start_posix_program(program, arguments);
    }

    // An empty optional means that no end was seen within `watch`; a program killed by signal 9 in
    // that time gives 128 + 9 = 137.
    Result<std::optional<std::uint32_t>> start_program_watched(std::filesystem::path const& program, std::span<std::string const> arguments,
        std::chrono::milliseconds watch) const override
    {
        return start_watched_posix_program(program, arguments, watch);
    }

    // A program killed for passing the time limit or the output bound still gives a ProgramRun,
    // whose `end` tells why; a failure means it never started.
    Result<ProgramRun> run_program(std::filesystem::path const& program, std::span<std::string const> arguments, std::chrono::milliseconds time_limit) const override
    {
        return run_posix_program(program, arguments, time_limit);
    }
};

class PosixDesktop final : public Desktop {
public:
    std::optional<std::string> environment_variable(std::string const& name) const override
    {
        char const* value = std::getenv(name.c_str());
        // An unset variable gives nullopt, one set to nothing an empty string.
        if (!value)
            return std::nullopt;
        return std::string(value);
    }

    // A bare name works with the start functions, whose execvp searches PATH; run_program uses
    // execv, which does not.
    std::filesystem::path shell_opener() const override { return "xdg-open"; }

    Result<void> reload_cursors() const override { return failure(SCHEME_APPLY_UNAVAILABLE); }

    Result<void> register_url_scheme(std::string_view scheme) const override
    {
        return failure(fmt::format("registering the {} link scheme is not available on this system yet", scheme));
    }

    SettingsStore const* settings_store() const override { return gio_settings_store(); }
};

class PosixRegistryTool final : public RegistryTool {
public:
    Result<ToolRun> run_registry_tool(std::span<std::string const>, std::chrono::milliseconds) const override
    {
        return failure(SCHEME_APPLY_UNAVAILABLE);
    }
};

}

Platform native_platform()
{
    // Static, so these objects outlive the call that returns them in a Platform.
    static PosixPrograms const programs;
    static PosixDesktop const desktop;
    static PosixRegistryTool const registry;
    return Platform { posix_file_system(), programs, desktop, registry };
}

}
