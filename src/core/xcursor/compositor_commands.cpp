#include "compositor_commands.hpp"

#include <fmt/format.h>

namespace tamsi {

namespace {

bool running(SettingsAccess const& access, CompositorCommand const& compositor)
{
    if (!compositor.variable.empty()) {
        auto value = access.desktop.environment_variable(std::string(compositor.variable));
        return value && !value->empty();
    }
    return desktop_running(access.desktop, compositor.desktop);
}

}

bool compositor_to_tell(SettingsAccess const& access)
{
    for (auto const& compositor : compositor_commands) {
        if (running(access, compositor) && find_program(access.desktop, access.files, compositor.tool))
            return true;
    }
    return false;
}

Result<void> tell_compositors(SettingsAccess const& access, std::string const& theme, std::uint32_t size, WriteMode mode)
{
    std::optional<std::string> first_error;
    for (auto const& compositor : compositor_commands) {
        if (!running(access, compositor))
            continue;
        // A compositor whose tool is not installed is left as it is.
        auto tool = find_program(access.desktop, access.files, compositor.tool);
        if (!tool)
            continue;
        std::vector<std::string> arguments(compositor.words.begin(), compositor.words.begin() + static_cast<std::ptrdiff_t>(compositor.word_count));
        arguments.push_back(single_line(theme));
        arguments.push_back(std::to_string(size));
        if (auto told = run_desktop_tool(access, *tool, arguments); !told) {
            if (!first_error)
                first_error = fmt::format("Could not set the cursor of {}: {}", compositor.name, told.error());
            if (mode == WriteMode::Strict)
                break;
        }
    }
    if (first_error)
        return failure(std::move(*first_error));
    return {};
}

}
