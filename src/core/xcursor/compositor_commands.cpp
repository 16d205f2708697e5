/*
 * Passes a cursor theme and size to running compositors by launching each one's command-line tool.
 * The two yes-or-no queries walk compositor_commands, while the telling walks cursor_targets,
 * because a success is noted by target. All three rest on the same test of whether a compositor
 * runs, so they agree on which ones count.
 */
#include "compositor_commands.hpp"

#include "cursor_targets.hpp"
#include "hyprcursor_theme.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace tamsi {

namespace {

// The variable decides alone when the table names one; the desktop name is consulted only for
// entries without it, such as river. A variable set to an empty string counts as not running.
bool running(SettingsAccess const& access, CompositorCommand const& compositor)
{
    if (!compositor.variable.empty()) {
        auto value = access.desktop.environment_variable(std::string(compositor.variable));
        return value && !value->empty();
    }
    return desktop_running(access.desktop, compositor.desktop);
}

bool installed_and_running(SettingsAccess const& access, CompositorCommand const& compositor)
{
    return running(access, compositor) && find_program(access.desktop, access.files, compositor.tool);
}

}

bool compositor_to_tell(SettingsAccess const& access)
{
    return std::ranges::any_of(compositor_commands, [&](CompositorCommand const& compositor) { return installed_and_running(access, compositor); });
}

bool hyprcursor_theme_wanted(SettingsAccess const& access)
{
    return std::ranges::any_of(compositor_commands,
        [&](CompositorCommand const& compositor) { return compositor.hyprcursor_themes_only && installed_and_running(access, compositor); });
}

Result<void> tell_compositors(SettingsAccess const& access, DesktopFolders const& folders, std::string const& theme, std::uint32_t size, WriteMode mode,
    WrittenPlaces* written)
{
    std::optional<std::string> first_error;
    for (auto const& target : cursor_targets) {
        if (!target.compositor)
            continue;
        auto const& compositor = *target.compositor;
        if (!running(access, compositor))
            continue;
        // A theme it cannot take is not named to it: it would refuse it, and keep the cursor it has.
        if (compositor.hyprcursor_themes_only && !has_hyprcursor_manifest(access.files, folders.theme_search_folders(), theme))
            continue;
        // A compositor whose tool is not installed is left as it is.
        auto tool = find_program(access.desktop, access.files, compositor.tool);
        if (!tool)
            continue;
        // The array always holds three words, so only the first word_count are taken: river yields
        // "xcursor-theme", theme, size, without two empty arguments between.
        std::vector<std::string> arguments(compositor.words.begin(), compositor.words.begin() + static_cast<std::ptrdiff_t>(compositor.word_count));
        arguments.push_back(single_line(theme));
        arguments.push_back(std::to_string(size));
        auto told = run_desktop_tool(access, *tool, arguments);
        if (told && !compositor.accepted_reply.empty() && trim_white_space(*told) != compositor.accepted_reply) {
            // This view points into the string held by told, so the message must be fully built
            // before the assignment replaces it.
            auto reply = trim_white_space(*told);
            told = failure(fmt::format("{} failed: {}", utf8_from_path(tool->filename()), reply.empty() ? "it gave no reply" : single_line(reply)));
        }
        if (!told) {
            // Later failures outside Strict mode are dropped from the message, but the remaining
            // compositors are still told.
            if (!first_error)
                first_error = fmt::format("Could not set the cursor of {}: {}", compositor.name, told.error());
            if (mode == WriteMode::Strict)
                break;
            continue;
        }
        // Reached only after success, so entries noted before a Strict stop stay in the list.
        note_written(written, target, CursorKey::Theme);
    }
    if (first_error)
        return failure(std::move(*first_error));
    return {};
}

}
