#include "cursor_theme.hpp"

#include "catalog/roles.hpp"
#include "cursor_animation.hpp"
#include "desktop_settings.hpp"
#include "theme_files.hpp"
#include "theme_names.hpp"
#include "xcursor_file.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

namespace tamsi {

namespace {

// Where the desktop names no default theme of its own, this one, which most desktops install.
constexpr char const FALLBACK_INHERITED_THEME[] = "Adwaita";

struct ThemeCursor {
    XcursorRoleNames const* names;
    std::string xcursor;
};

// Every role file as an Xcursor file, before anything is changed.
Result<std::vector<ThemeCursor>> convert_pack(Platform const& platform, LocalPack const& pack, std::span<std::optional<std::string> const, 17> paths)
{
    std::vector<ThemeCursor> cursors;
    for (std::size_t index = 0; index < role_table.size(); ++index) {
        auto const* names = find_xcursor_names(role_table[index].registry_value);
        if (!names || !paths[index])
            continue;
        auto const& file = pack.roles.at(std::string(role_table[index].key)).file;
        auto bytes = platform.read_file(path_from_utf8(*paths[index]));
        if (!bytes)
            return failure(fmt::format("Could not read cursor file {}: {}", file, bytes.error()));
        auto animation = read_cursor_animation(std::as_bytes(std::span(*bytes)));
        auto xcursor = animation ? encode_xcursor_file(*animation) : failure(animation.error());
        if (!xcursor)
            return failure(fmt::format("Could not convert cursor file {}: {}", file, xcursor.error()));
        cursors.push_back({ names, std::move(*xcursor) });
    }
    return cursors;
}

// The theme that the system's default theme inherits, for the shapes a pack has no cursor for.
// Never "default" itself: the user's default now inherits the generated theme, and the loop
// would never end.
std::string inherited_theme(Platform const& platform, ThemeFiles const& files)
{
    std::string_view dirs = "/usr/local/share:/usr/share";
    auto configured = platform.environment_variable("XDG_DATA_DIRS");
    if (configured && !configured->empty())
        dirs = *configured;
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        auto dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view {} : dirs.substr(colon + 1);
        auto index = files.read_if_present(path_from_utf8(dir) / "icons" / "default" / "index.theme");
        if (!index || !*index)
            continue;
        CursorSettings system_default;
        system_default.default_index = **index;
        auto names = named_themes(system_default);
        if (!names.empty() && !names[0].empty() && names[0] != "default" && !names[0].starts_with(GENERATED_THEME_PREFIX))
            return names[0];
    }
    return FALLBACK_INHERITED_THEME;
}

std::string theme_index_text(LocalPack const& pack, std::string const& inherits)
{
    return fmt::format("[Icon Theme]\nName={}\nComment=Made by Tamsi Cursors from an installed cursor pack\nInherits={}\n{}={}\n",
        single_line(pack.name), inherits, GENERATED_THEME_KEY, single_line(pack.id));
}

// A folder name no earlier apply used: the pack id's safe characters and the time.
std::string new_theme_name(ThemeFiles const& files, DesktopFolders const& folders, std::string_view pack_id)
{
    std::string id;
    for (char c : pack_id) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            id += c;
        if (id.size() == 64)
            break;
    }
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    for (;; ++now) {
        auto name = fmt::format("{}{}-{}", GENERATED_THEME_PREFIX, id, now);
        if (!files.exists(folders.themes() / name) && !files.exists(folders.legacy_themes() / name))
            return name;
    }
}

// Writes the theme in a hidden folder and renames it into place whole, then links it from the
// folder that older Xcursor versions search. Gives the theme's name.
Result<std::string> write_theme(Platform const& platform, ThemeFiles const& files, DesktopFolders const& folders, LocalPack const& pack,
    std::vector<ThemeCursor> const& cursors)
{
    auto name = new_theme_name(files, folders, pack.id);
    auto staging = folders.themes() / ("." + name + ".tamsi-partial");
    auto write = [&]() -> Result<void> {
        TAMSI_TRY_VOID(files.create_folders(staging / "cursors"));
        for (auto const& cursor : cursors) {
            auto path = staging / "cursors" / path_from_utf8(cursor.names->name);
            TAMSI_TRY_VOID(platform.write_file_durably(path, cursor.xcursor));
            for (auto alias : cursor.names->aliases)
                TAMSI_TRY_VOID(platform.create_symlink(path_from_utf8(cursor.names->name), staging / "cursors" / path_from_utf8(alias)));
        }
        TAMSI_TRY_VOID(platform.write_file_durably(staging / "index.theme", theme_index_text(pack, inherited_theme(platform, files))));
        TAMSI_TRY_VOID(files.rename(staging, folders.themes() / name));
        if (folders.legacy_themes() != folders.themes())
            TAMSI_TRY_VOID(files.link_atomically(folders.themes() / name, folders.legacy_themes() / name));
        return {};
    };
    if (auto written = write(); !written) {
        files.remove(staging);
        return failure("Could not write the cursor theme: " + written.error());
    }
    return name;
}

bool is_generated_theme(ThemeFiles const& files, std::filesystem::path const& folder)
{
    auto index = files.read_if_present(folder / "index.theme");
    return index && *index && (*index)->find(fmt::format("\n{}=", GENERATED_THEME_KEY)) != std::string::npos;
}

// The id of the pack that the generated theme in `folder` was made from; nothing for any other folder.
std::optional<std::string> generated_theme_pack(ThemeFiles const& files, std::filesystem::path const& folder)
{
    auto index = files.read_if_present(folder / "index.theme");
    if (!index || !*index)
        return std::nullopt;
    auto key = fmt::format("\n{}=", GENERATED_THEME_KEY);
    auto start = (*index)->find(key);
    if (start == std::string::npos)
        return std::nullopt;
    start += key.size();
    return (*index)->substr(start, (*index)->find('\n', start) - start);
}

// Removes the themes this program generated, and their links, except those named in `keep`.
// Folders without the program's mark and anything that is not a link in ~/.icons stay.
void remove_generated_themes(ThemeFiles const& files, DesktopFolders const& folders, std::vector<std::string> const& keep)
{
    auto kept = [&](std::string const& name) { return std::ranges::find(keep, name) != keep.end(); };
    for (auto const& name : files.names_in(folders.themes())) {
        auto path = folders.themes() / path_from_utf8(name);
        bool leftover = name.starts_with(std::string(".") + GENERATED_THEME_PREFIX) && name.ends_with(".tamsi-partial");
        bool generated = name.starts_with(GENERATED_THEME_PREFIX) && !kept(name) && !files.is_link(path) && is_generated_theme(files, path);
        if (leftover || generated)
            files.remove(path);
    }
    if (folders.legacy_themes() == folders.themes())
        return;
    for (auto const& name : files.names_in(folders.legacy_themes())) {
        auto path = folders.legacy_themes() / path_from_utf8(name);
        if (name.starts_with(GENERATED_THEME_PREFIX) && !kept(name) && files.is_link(path))
            files.remove(path);
    }
}

// Puts the recorded settings back and removes the generated themes they do not name. A backup
// that cannot be read leaves the desktop's defaults.
void roll_back(Platform const& platform, ThemeFiles const& files, DesktopFolders const& folders, std::filesystem::path const& backup)
{
    auto content = files.read_if_present(backup);
    auto settings = content && *content ? read_cursor_settings_json(**content) : failure("no backup");
    if (settings) {
        write_back_cursor_settings(platform, folders, *settings);
        remove_generated_themes(files, folders, named_themes(*settings));
    } else {
        (void)reset_cursor_settings(platform, folders);
        remove_generated_themes(files, folders, {});
    }
}

}

Result<void> apply_cursor_theme(Platform const& platform, std::filesystem::path const& app_folder, LocalPack const& pack,
    std::span<std::optional<std::string> const, 17> paths)
{
    ThemeFiles files(platform);
    auto folders = desktop_folders(platform);
    if (!folders)
        return failure("Cursor theme folder is unavailable: " + folders.error());
    auto cursors = TAMSI_TRY(convert_pack(platform, pack, paths));

    // The settings from before the first apply are saved once and never refreshed, so a failed
    // apply always returns the user to them.
    auto backup = app_folder / CURSOR_SETTINGS_BACKUP;
    if (!files.exists(backup)) {
        auto settings = read_cursor_settings(platform, *folders);
        if (!settings)
            return failure("Could not read the desktop's cursor settings: " + settings.error());
        if (auto saved = files.write_atomically(backup, write_cursor_settings_json(*settings)); !saved)
            return failure("Could not save the cursor settings backup: " + saved.error());
    }

    auto theme = write_theme(platform, files, *folders, pack, cursors);
    auto activated = theme ? activate_cursor_theme(platform, *folders, *theme, pack.id) : failure(theme.error());
    if (!activated) {
        roll_back(platform, files, *folders, backup);
        return activated;
    }
    remove_generated_themes(files, *folders, { *theme });
    return {};
}

Result<bool> cursor_theme_in_use(Platform const& platform, std::string_view pack_id)
{
    ThemeFiles files(platform);
    auto folders = desktop_folders(platform);
    if (!folders)
        return failure("Cursor theme folder is unavailable: " + folders.error());
    auto settings = read_cursor_settings(platform, *folders);
    if (!settings)
        return failure("Could not read the desktop's cursor settings: " + settings.error());
    auto id = single_line(pack_id);
    return std::ranges::any_of(named_themes(*settings), [&](std::string const& name) {
        return name.starts_with(GENERATED_THEME_PREFIX) && !name.contains('/') && generated_theme_pack(files, folders->themes() / path_from_utf8(name)) == id;
    });
}

void remove_pack_cursor_themes(Platform const& platform, std::string_view pack_id)
{
    ThemeFiles files(platform);
    auto folders = desktop_folders(platform);
    if (!folders)
        return;
    auto id = single_line(pack_id);
    for (auto const& name : files.names_in(folders->themes())) {
        auto path = folders->themes() / path_from_utf8(name);
        if (!name.starts_with(GENERATED_THEME_PREFIX) || files.is_link(path) || generated_theme_pack(files, path) != id)
            continue;
        if (folders->legacy_themes() != folders->themes() && files.is_link(folders->legacy_themes() / path_from_utf8(name)))
            files.remove(folders->legacy_themes() / path_from_utf8(name));
        files.remove(path);
    }
}

Result<void> restore_default_cursor_theme(Platform const& platform)
{
    ThemeFiles files(platform);
    auto folders = desktop_folders(platform);
    if (!folders)
        return failure("Cursor theme folder is unavailable: " + folders.error());
    TAMSI_TRY_VOID(reset_cursor_settings(platform, *folders));
    remove_generated_themes(files, *folders, {});
    return {};
}

}
