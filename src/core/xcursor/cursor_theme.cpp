#include "cursor_theme.hpp"

#include "catalog/library_change.hpp"
#include "scheme/scheme_writer.hpp"

#include "catalog/roles.hpp"
#include "compositor_commands.hpp"
#include "cursor_animation.hpp"
#include "cursor_size_settings.hpp"
#include "desktop_settings.hpp"
#include "hyprcursor_theme.hpp"
#include "installed_themes.hpp"
#include "kept_theme.hpp"
#include "where_set.hpp"
#include "settings_files.hpp"
#include "theme_files.hpp"
#include "xcursor_file.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <fmt/format.h>

namespace tamsi {

namespace {

// Where the desktop names no default theme of its own, this one, which most desktops install.
constexpr char const FALLBACK_INHERITED_THEME[] = "Adwaita";

// One file of the generated theme's cursors folder and the names linked to it.
struct ThemeCursor {
    std::string name;
    FileBytes bytes;
    std::vector<std::string> links;
};

// The folder of a pack's role files, which lie directly in it.
std::optional<std::filesystem::path> pack_folder_of(std::span<SchemeValue const, ROLE_COUNT> values)
{
    for (auto const& value : values) {
        if (value.path)
            return path_from_utf8(*value.path).parent_path();
    }
    return std::nullopt;
}

// A file of the pack's own folder, never through a link, and no larger than `max_bytes`.
Result<FileBytes> read_pack_file(FileReader const& files, std::filesystem::path const& path, std::size_t max_bytes)
{
    if (files.file_kind(path, LinkHandling::DoNotFollow) != FileKind::RegularFile)
        return failure(fmt::format("Could not read {}: it is not a file", utf8_from_path(path)));
    auto bytes = files.map_file(path, max_bytes);
    if (!bytes)
        return failure(fmt::format("Could not read {}: {}", utf8_from_path(path), bytes.error()));
    return bytes;
}

// The theme a pack imported from an Xcursor theme kept, as it was: every file under the first of
// its names, the others linked to it. Nothing when the pack kept none.
Result<std::optional<std::vector<ThemeCursor>>> kept_theme(FileReader const& files, std::filesystem::path const& folder)
{
    auto names_path = folder / KEPT_THEME_NAMES;
    if (files.file_kind(names_path, LinkHandling::DoNotFollow) != FileKind::RegularFile)
        return std::optional<std::vector<ThemeCursor>> {};
    auto text = TAMSI_TRY(read_pack_file(files, names_path, MAX_KEPT_NAMES_BYTES));
    auto names = read_kept_cursor_names(text.bytes);
    if (!names)
        return failure(fmt::format("Could not read {}: {}", utf8_from_path(names_path), names.error()));
    // The kept files are read from the pack's own folder, never through a link to another.
    if (files.file_kind(folder / KEPT_THEME_FOLDER, LinkHandling::DoNotFollow) != FileKind::Directory)
        return failure(fmt::format("Could not read {}: it is not a folder", utf8_from_path(folder / KEPT_THEME_FOLDER)));
    std::vector<ThemeCursor> cursors;
    for (auto const& [name, file] : *names) {
        auto kept = std::ranges::find(cursors, file, &ThemeCursor::name);
        if (kept != cursors.end()) {
            if (name != file)
                kept->links.push_back(name);
            continue;
        }
        auto path = folder / KEPT_THEME_FOLDER / path_from_utf8(file);
        auto bytes = TAMSI_TRY(read_pack_file(files, path, MAX_XCURSOR_FILE_BYTES));
        if (!has_xcursor_magic(std::as_bytes(std::span(bytes.bytes.data(), bytes.bytes.size()))))
            return failure(fmt::format("Could not read {}: not an Xcursor file", utf8_from_path(path)));
        cursors.push_back({ file, std::move(bytes), {} });
        if (name != file)
            cursors.back().links.push_back(name);
    }
    return std::optional(std::move(cursors));
}

// Links every name of the role table that the theme lacks to the file of the first name of the
// same role that it has, so that programs asking for any common name of a shape get the pack's.
void link_common_names(std::vector<ThemeCursor>& cursors)
{
    std::map<std::string, std::size_t, std::less<>> has;
    for (std::size_t index = 0; index < cursors.size(); ++index) {
        has.emplace(cursors[index].name, index);
        for (auto const& link : cursors[index].links)
            has.emplace(link, index);
    }
    for (auto const& role : role_table) {
        auto names = role_xcursor_names(role);
        auto present = std::ranges::find_if(names, [&](std::string_view name) { return has.contains(name); });
        if (present == names.end())
            continue;
        std::size_t target = has.find(*present)->second;
        for (auto name : names) {
            if (has.emplace(name, target).second)
                cursors[target].links.emplace_back(name);
        }
    }
}

// Every file of the theme, before anything is changed: a pack imported from an Xcursor theme gives
// back the theme's own files; any other has each role file converted to an Xcursor file.
Result<std::vector<ThemeCursor>> convert_pack(FileReader const& files, LocalPack const& pack, std::span<SchemeValue const, ROLE_COUNT> values)
{
    std::vector<ThemeCursor> cursors;
    auto folder = pack_folder_of(values);
    if (auto kept = folder ? TAMSI_TRY(kept_theme(files, *folder)) : std::nullopt) {
        cursors = std::move(*kept);
        link_common_names(cursors);
        return cursors;
    }
    for (std::size_t index = 0; index < role_table.size(); ++index) {
        auto const& role = role_table[index];
        // Roles without an Xcursor shape are left to the inherited theme.
        if (role.xcursor_name.empty() || !values[index].path)
            continue;
        auto const& file = pack.roles.at(std::string(role.key)).file;
        auto bytes = files.read_file(path_from_utf8(*values[index].path), MAX_CURSOR_FILE_BYTES);
        if (!bytes)
            return failure(fmt::format("Could not read cursor file {}: {}", file, bytes.error()));
        auto animation = read_cursor_animation(std::as_bytes(std::span(*bytes)));
        auto xcursor = animation ? encode_xcursor_file(*animation) : failure(animation.error());
        if (!xcursor)
            return failure(fmt::format("Could not convert cursor file {}: {}", file, xcursor.error()));
        cursors.push_back({ std::string(role.xcursor_name), FileBytes::from_string(std::move(*xcursor)), {} });
    }
    link_common_names(cursors);
    return cursors;
}

// A theme name a generated theme can inherit: a folder's name, neither "default" (the user's
// default now inherits the generated theme, and the loop would never end) nor a generated theme.
bool can_be_inherited(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name != "default" && !name.starts_with(GENERATED_THEME_PREFIX)
        && std::ranges::none_of(name, [](char c) { return c == '/' || static_cast<unsigned char>(c) < ' '; });
}

// The theme that the system's default theme inherits.
std::string desktop_default_theme(DesktopFolders const& folders, ThemeFiles const& files)
{
    for (auto const& dir : folders.data_dirs) {
        auto index = files.read_if_present(dir / "icons" / "default" / "index.theme");
        if (!index || !*index)
            continue;
        CursorSettings system_default;
        system_default.default_theme.index = **index;
        auto names = named_themes(system_default);
        if (!names.empty() && can_be_inherited(names[0]))
            return names[0];
    }
    return FALLBACK_INHERITED_THEME;
}

// The theme a generated theme inherits, for the names its pack has no cursor for: the one in use
// before the first apply (`first`, as the backup holds them), so that those names look as the
// user's own cursors did; else the desktop's default.
std::string inherited_theme(CursorSettings const& first, DesktopFolders const& folders, ThemeFiles const& files)
{
    if (auto theme = active_theme(first); theme && can_be_inherited(*theme))
        return *theme;
    // The user's ~/.icons/default names the theme it stands for.
    CursorSettings default_only;
    default_only.default_theme = first.default_theme;
    for (auto const& name : named_themes(default_only)) {
        if (can_be_inherited(name))
            return name;
    }
    return desktop_default_theme(folders, files);
}

std::string theme_index_text(LocalPack const& pack, std::string const& inherits)
{
    return fmt::format("[Icon Theme]\nName={}\nComment=Made by Tamsi Cursors from an installed cursor pack\nInherits={}\n{}={}\n",
        single_line(pack.name), single_line(inherits), GENERATED_THEME_KEY, single_line(pack.id));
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

// The theme's cursors again in the format of a compositor that takes no other, where one runs:
// nothing elsewhere.
Result<std::vector<HyprcursorFile>> hyprcursor_files(SettingsAccess const& access, LocalPack const& pack, std::vector<ThemeCursor> const& cursors, std::string const& name)
{
    if (!hyprcursor_theme_wanted(access))
        return std::vector<HyprcursorFile> {};
    std::vector<HyprcursorShape> shapes;
    for (auto const& cursor : cursors)
        shapes.push_back({ cursor.name, std::span(cursor.bytes.bytes.data(), cursor.bytes.bytes.size()), cursor.links });
    auto files = encode_hyprcursor_theme(name, single_line(pack.name), shapes);
    if (!files)
        return failure("Could not write the cursor theme: " + files.error());
    return files;
}

// Writes the theme in a hidden folder and renames it into place whole, then links it from the
// folder that older Xcursor versions search. No file or folder is opened through a link.
Result<void> write_theme(FileSystem const& file_system, ThemeFiles const& files, DesktopFolders const& folders, LocalPack const& pack,
    std::vector<ThemeCursor> const& cursors, std::vector<HyprcursorFile> const& hyprcursor, std::string const& name, CursorSettings const& first)
{
    auto staging = folders.themes() / ("." + name + ".tamsi-partial");
    auto write = [&]() -> Result<void> {
        TAMSI_TRY_VOID(files.create_folders(folders.themes()));
        TAMSI_TRY_VOID(file_system.create_directory(staging));
        TAMSI_TRY_VOID(file_system.create_directory(staging / "cursors"));
        for (auto const& cursor : cursors) {
            TAMSI_TRY_VOID(file_system.write_file_in_folder(staging / "cursors", cursor.name, std::span(cursor.bytes.bytes.data(), cursor.bytes.bytes.size())));
            for (auto const& link : cursor.links)
                TAMSI_TRY_VOID(file_system.create_symlink(path_from_utf8(cursor.name), staging / "cursors" / path_from_utf8(link)));
        }
        TAMSI_TRY_VOID(file_system.write_file_in_folder(staging, "index.theme", theme_index_text(pack, inherited_theme(first, folders, files))));
        if (!hyprcursor.empty())
            TAMSI_TRY_VOID(write_hyprcursor_files(file_system, staging, hyprcursor));
        TAMSI_TRY_VOID(files.rename(staging, folders.themes() / name));
        if (folders.legacy_themes() != folders.themes())
            TAMSI_TRY_VOID(files.link_atomically(folders.themes() / name, folders.legacy_themes() / name));
        return {};
    };
    if (auto written = write(); !written)
        return failure("Could not write the cursor theme: " + written.error());
    return {};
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

// A name as new_theme_name makes them; anything else in the backup file is never taken for a folder.
bool is_generated_theme_name(std::string_view name)
{
    return name.starts_with(GENERATED_THEME_PREFIX)
        && std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Removes one generated theme: its folder, its link in ~/.icons and a half-written copy. True when
// none of them is left.
bool remove_theme(ThemeFiles const& files, DesktopFolders const& folders, std::string const& name)
{
    if (!is_generated_theme_name(name))
        return true;
    auto folder = folders.themes() / path_from_utf8(name);
    auto link = folders.legacy_themes() / path_from_utf8(name);
    auto staging = folders.themes() / path_from_utf8("." + name + ".tamsi-partial");
    if (folders.legacy_themes() != folders.themes() && files.is_link(link))
        files.remove(link);
    // Removal never follows a link: a link of that name is removed itself.
    files.remove(folder);
    files.remove(staging);
    return !files.exists(folder) && !files.exists(staging);
}

// The temporary files and folders of an earlier run that ended before it could rename or remove
// them: a file written beside its final name, a theme folder being filled, a backup being saved,
// the X resources handed to xrdb. Only names this program makes are removed; a folder of such a
// name where a file is written is not this program's, and stays.
void remove_leftovers(ThemeFiles const& files, FileReader const& reader, DesktopFolders const& folders, std::optional<std::filesystem::path> const& app_folder)
{
    constexpr std::string_view PARTIAL = ".tamsi-partial";
    auto remove_file = [&](std::filesystem::path const& path) {
        auto kind = reader.file_kind(path, LinkHandling::DoNotFollow);
        if (kind && *kind != FileKind::Directory)
            files.remove(path);
    };
    for (auto const& path : { folders.default_index(), folders.config_home / PLASMA_SETTINGS_FILE, folders.home / ".Xresources" })
        remove_file(std::filesystem::path(path) += PARTIAL);
    for (auto const& target : settings_file_targets)
        remove_file(settings_file_path(folders, target) += PARTIAL);
    // Links to generated themes, made beside their final name in ~/.icons.
    for (auto const& name : files.names_in(folders.legacy_themes())) {
        if (name.ends_with(PARTIAL) && is_generated_theme_name(name.substr(0, name.size() - PARTIAL.size())))
            remove_file(folders.legacy_themes() / path_from_utf8(name));
    }
    // Generated themes being written, each in a hidden folder of its own.
    for (auto const& name : files.names_in(folders.themes())) {
        if (name.starts_with('.') && name.ends_with(PARTIAL) && is_generated_theme_name(name.substr(1, name.size() - 1 - PARTIAL.size())))
            files.remove(folders.themes() / path_from_utf8(name));
    }
    if (!app_folder)
        return;
    for (auto const& name : files.names_in(*app_folder)) {
        if (name == std::string(CURSOR_SETTINGS_BACKUP) + ".tmp" || name == std::string(CURSOR_SIZE_BACKUP) + ".tmp" || name.starts_with(CURSOR_SIZE_RESOURCES))
            remove_file(*app_folder / path_from_utf8(name));
    }
}

// Removes the recorded themes that `keep` does not name, and drops them from the record; a theme
// that could not be removed stays recorded for a later try.
void remove_recorded_themes(ThemeFiles const& files, DesktopFolders const& folders, CursorThemeBackup& backup, std::optional<std::string> const& keep)
{
    std::erase_if(backup.themes, [&](std::string const& name) { return name != keep && remove_theme(files, folders, name); });
}

// The two backup files of the app data folder, each read and written whole: the theme settings
// from before the first apply, and the size settings from before the first size change.
template <class Backup>
struct BackupFile;

template <>
struct BackupFile<CursorThemeBackup> {
    static constexpr std::string_view NAME = "cursor settings backup";
    static Result<CursorThemeBackup> read(std::string_view json) { return read_cursor_theme_backup_json(json); }
    static std::string write(CursorThemeBackup const& backup) { return write_cursor_theme_backup_json(backup); }
};

template <>
struct BackupFile<CursorSizeSettings> {
    static constexpr std::string_view NAME = "cursor size backup";
    static Result<CursorSizeSettings> read(std::string_view json) { return read_cursor_size_backup_json(json); }
    static std::string write(CursorSizeSettings const& settings) { return write_cursor_size_backup_json(settings); }
};

template <class Backup>
Result<std::optional<Backup>> load_backup(ThemeFiles const& files, std::filesystem::path const& path)
{
    auto content = files.read_if_present(path);
    if (!content)
        return failure(fmt::format("Could not read the {}: {}", BackupFile<Backup>::NAME, content.error()));
    if (!*content)
        return std::optional<Backup> {};
    auto backup = BackupFile<Backup>::read(**content);
    if (!backup)
        return failure(fmt::format("Could not read the {} {}: {}", BackupFile<Backup>::NAME, utf8_from_path(path), backup.error()));
    return std::optional(std::move(*backup));
}

// The backups live in the app data folder, the program's own, which may be a link the user made.
template <class Backup>
Result<void> save_backup(FileSystem const& files, std::filesystem::path const& path, Backup const& backup)
{
    auto temporary = path;
    temporary += ".tmp";
    auto saved = files.write_file_durably(temporary, BackupFile<Backup>::write(backup));
    if (saved)
        saved = files.rename(temporary, path);
    if (!saved)
        return failure(fmt::format("Could not save the {}: {}", BackupFile<Backup>::NAME, saved.error()));
    return {};
}

Result<DesktopFolders> theme_folders(Desktop const& desktop)
{
    auto folders = desktop_folders(desktop);
    if (!folders)
        return failure("Cursor theme folder is unavailable: " + folders.error());
    return folders;
}

Result<CursorSettings> current_settings(SettingsAccess const& access, DesktopFolders const& folders)
{
    auto settings = read_cursor_settings(access, folders);
    if (!settings)
        return failure("Could not read the desktop's cursor settings: " + settings.error());
    return settings;
}

Result<CursorSizeSettings> current_size_settings(SettingsAccess const& access, DesktopFolders const& folders)
{
    auto settings = read_cursor_size_settings(access, folders);
    if (!settings)
        return failure("Could not read the desktop's cursor size: " + settings.error());
    return settings;
}

// Tells the running compositors the cursor: `theme` and `size`, or where either is absent what the
// settings name now (Xcursor's defaults where they name none). Nothing is read where no compositor
// is there to tell.
Result<void> tell_compositors_of(SettingsAccess const& access, DesktopFolders const& folders, std::optional<std::string> theme,
    std::optional<std::uint32_t> size, WriteMode mode, WrittenPlaces* written = nullptr)
{
    if (!compositor_to_tell(access))
        return {};
    if (!theme)
        theme = active_theme(TAMSI_TRY(current_settings(access, folders)));
    if (!size)
        size = named_cursor_size(TAMSI_TRY(current_size_settings(access, folders)));
    return tell_compositors(access, folders, theme.value_or("default"), size.value_or(DEFAULT_CURSOR_SIZE), mode, written);
}

// Records the settings from before the first change (and `generated`, the theme about to be made,
// before it exists: a crash can leave a recorded theme that is not there, never a theme that
// nothing records), runs `make` with the recorded settings, then puts `wanted` in place. When either fails, the settings from
// just before are put back and only what this made is removed, so the theme that was active stays
// active; when both succeed, the generated themes of earlier applies go.
Result<void> change_settings(SettingsAccess const& access, ThemeFiles const& files, DesktopFolders const& folders, std::optional<std::string> const& generated,
    CursorSettings const& wanted, std::function<Result<void>(CursorSettings const& first)> const& make, WrittenPlaces& written)
{
    auto app_folder = TAMSI_TRY(create_app_data_folder(access.files, "Backup directory is unavailable: ", "Could not create backup directory: "));
    remove_leftovers(files, access.files, folders, app_folder);
    auto backup_path = app_folder / CURSOR_SETTINGS_BACKUP;
    auto before = TAMSI_TRY(current_settings(access, folders));
    // What a failure puts back: a value never set is reset, never written as the default of today.
    auto undo = without_unset_values(access, before);
    // The settings from before the first apply are saved once and never refreshed, until a restore
    // has put them back. A value that could not be put back is recorded as the desktop's default.
    auto backup = TAMSI_TRY(load_backup<CursorThemeBackup>(files, backup_path))
                      .value_or(CursorThemeBackup { checked_cursor_settings(undo), {}, files.exists(folders.legacy_themes()) });
    // A default theme the user has set up since an earlier apply is theirs to get back, and so is
    // a settings file that has appeared since.
    if (is_users_default_theme(before.default_theme))
        backup.settings.default_theme = before.default_theme;
    add_new_records(backup.settings.files, before.files);
    if (generated)
        backup.themes.push_back(*generated);
    TAMSI_TRY_VOID(save_backup(access.files, backup_path, backup));

    auto made = make(backup.settings);
    auto activated = made ? write_cursor_settings(access, folders, wanted, WriteMode::Strict, nullptr, &written) : made;
    bool told = false;
    if (activated) {
        told = true;
        activated = tell_compositors_of(access, folders, active_theme(wanted), std::nullopt, WriteMode::Strict, &written);
    }
    if (!activated) {
        // A setting that could not be put back may still name the new theme, which then stays.
        auto put_back = write_cursor_settings(access, folders, undo, WriteMode::BestEffort);
        if (told)
            (void)tell_compositors_of(access, folders, active_theme(before), std::nullopt, WriteMode::BestEffort);
        if (generated) {
            auto now = put_back ? Result<CursorSettings>(undo) : read_cursor_settings(access, folders);
            bool still_named = !now || std::ranges::count(named_themes(*now), *generated) > 0;
            if (!still_named && remove_theme(files, folders, *generated))
                std::erase(backup.themes, *generated);
        }
        (void)save_backup(access.files, backup_path, backup);
        return activated;
    }
    // The themes of earlier applies are no longer in use.
    remove_recorded_themes(files, folders, backup, generated);
    (void)save_backup(access.files, backup_path, backup);
    return {};
}

// The nominal sizes of the active theme's arrow; the common sizes when no theme is active or its
// arrow cannot be read.
std::vector<std::uint32_t> active_cursor_sizes(FileReader const& files, DesktopFolders const& folders, CursorSettings const& settings)
{
    auto theme = active_theme(settings);
    auto sizes = theme ? theme_arrow_sizes(files, folders, *theme) : std::nullopt;
    return sizes ? *sizes : std::vector<std::uint32_t>(FALLBACK_CURSOR_SIZES.begin(), FALLBACK_CURSOR_SIZES.end());
}

}

std::optional<std::vector<std::uint32_t>> theme_arrow_sizes(FileReader const& files, DesktopFolders const& folders, std::string const& theme)
{
    // A setting's value is a folder's name, never a path.
    if (theme.empty() || theme == "." || theme == ".." || theme.find('/') != std::string::npos)
        return std::nullopt;
    for (auto name : { "left_ptr", "default" }) {
        for (auto const& folder : folders.theme_search_folders()) {
            auto path = folder / path_from_utf8(theme) / "cursors" / name;
            // A theme's cursors are often links to one another; reading follows them.
            if (files.file_kind(path, LinkHandling::Follow) != FileKind::RegularFile)
                continue;
            auto bytes = files.read_file(path, MAX_XCURSOR_FILE_BYTES);
            if (!bytes)
                return std::nullopt;
            auto sizes = decode_xcursor_sizes(std::as_bytes(std::span(*bytes)));
            if (!sizes)
                return std::nullopt;
            // Size 0 matches no size a program asks for.
            std::erase(*sizes, 0u);
            if (sizes->empty())
                return std::nullopt;
            return *sizes;
        }
    }
    return std::nullopt;
}

Result<void> XcursorCursorScheme::apply(LocalPack const& pack, std::span<SchemeValue const, ROLE_COUNT> values) const
{
    ThemeFiles files(m_access.files);
    auto folders = TAMSI_TRY(theme_folders(m_access.desktop));
    // Every folder written to is known to stay in the user's folders before anything changes;
    // ~/.icons/default itself is never followed, whatever it is.
    for (auto const& folder : { folders.themes(), folders.legacy_themes() }) {
        if (auto inside = check_inside_user_folders(m_access.files, folders, folder / GENERATED_THEME_PREFIX); !inside)
            return failure("Could not write the cursor theme: " + inside.error());
    }
    auto cursors = TAMSI_TRY(convert_pack(m_access.files, pack, values));

    auto name = new_theme_name(files, folders, pack.id);
    auto hyprcursor = TAMSI_TRY(hyprcursor_files(m_access, pack, cursors, name));
    WrittenPlaces written;
    TAMSI_TRY_VOID(change_settings(m_access, files, folders, name, settings_for_theme(name, pack.id),
        [&](CursorSettings const& first) { return write_theme(m_access.files, files, folders, pack, cursors, hyprcursor, name, first); }, written));
    m_changes.record(CursorChange::Apply, std::move(written.places));
    return {};
}

Result<void> XcursorCursorScheme::restore_default() const
{
    LibraryChange change = TAMSI_TRY(lock_library(m_access.files));
    ThemeFiles files(m_access.files);
    auto folders = TAMSI_TRY(theme_folders(m_access.desktop));
    auto app_folder = m_access.files.app_data_folder();
    if (!app_folder)
        return failure("Backup directory is unavailable: " + app_folder.error());
    remove_leftovers(files, m_access.files, folders, *app_folder);
    auto backup_path = *app_folder / CURSOR_SETTINGS_BACKUP;
    auto backup = TAMSI_TRY(load_backup<CursorThemeBackup>(files, backup_path));
    auto size_backup_path = *app_folder / CURSOR_SIZE_BACKUP;
    auto size_backup = TAMSI_TRY(load_backup<CursorSizeSettings>(files, size_backup_path));
    // A value recorded before it was checked, which cannot go back, is reset instead; the others go back.
    if (backup)
        backup->settings = checked_cursor_settings(std::move(backup->settings));
    if (size_backup)
        size_backup = checked_cursor_size_settings(std::move(*size_backup));
    // kcminputrc's [Mouse] group and the file itself go only when neither record knew them; the
    // theme's lines go back last, after the size's.
    auto unify = [](IniKeyRecord& theme_record, IniKeyRecord& size_record) {
        theme_record.group = size_record.group = theme_record.group && size_record.group;
        if (theme_record.kind == SettingsFileKind::None || size_record.kind == SettingsFileKind::None)
            theme_record.kind = size_record.kind = SettingsFileKind::None;
    };
    if (backup && size_backup) {
        if (backup->settings.kde_file && size_backup->kde.record)
            unify(*backup->settings.kde_file, *size_backup->kde.record);
        for (auto& [name, record] : backup->settings.files.records) {
            if (auto size_record = size_backup->files.records.find(name); size_record != size_backup->files.records.end())
                unify(record, size_record->second);
        }
    }
    auto before = TAMSI_TRY(current_settings(m_access, folders));
    // The size goes back first; when the theme's restore fails after it, it is put back as it was.
    std::optional<CursorSizeSettings> size_before;
    WrittenPlaces written;
    if (size_backup) {
        size_before = without_unset_values(m_access, TAMSI_TRY(current_size_settings(m_access, folders)));
        if (auto restored = write_cursor_size_settings(m_access, folders, *size_backup, WriteMode::Strict, &written); !restored) {
            (void)write_cursor_size_settings(m_access, folders, *size_before, WriteMode::BestEffort);
            return restored;
        }
    }
    // Without a backup this program changed nothing it knows of; only settings that name a theme
    // it generated are returned to the desktop's default.
    // A value that is already as it was is left alone, so nothing the program never set is written.
    auto target = backup ? backup->settings : without_generated_themes(before, GENERATED_THEME_PREFIX);
    auto restored = write_cursor_settings(m_access, folders, target, WriteMode::Strict, &before, &written);
    bool told = false;
    // A compositor is told only when restore puts something back.
    if (restored && (backup || size_backup)) {
        told = true;
        restored = tell_compositors_of(m_access, folders, active_theme(target), std::nullopt, WriteMode::Strict, &written);
    }
    if (!restored) {
        (void)write_cursor_settings(m_access, folders, without_unset_values(m_access, before), WriteMode::BestEffort);
        if (size_before)
            (void)write_cursor_size_settings(m_access, folders, *size_before, WriteMode::BestEffort);
        if (told)
            (void)tell_compositors_of(m_access, folders, active_theme(before), std::nullopt, WriteMode::BestEffort);
        return restored;
    }
    m_changes.record(CursorChange::Restore, std::move(written.places));
    // The next size change records the settings as they are then.
    if (size_backup)
        files.remove(size_backup_path);
    if (!backup)
        return {};
    remove_recorded_themes(files, folders, *backup, std::nullopt);
    // A ~/.icons this program made goes again once nothing is left in it.
    if (!backup->icons_folder && !files.is_link(folders.legacy_themes()) && files.names_in(folders.legacy_themes()).empty())
        (void)m_access.files.remove_file(folders.legacy_themes());
    // The next apply records the settings as they are then. A theme that could not be removed is
    // still recorded, and is tried again after the next apply.
    if (backup->themes.empty())
        files.remove(backup_path);
    else
        (void)save_backup(m_access.files, backup_path, CursorThemeBackup { target, backup->themes });
    return {};
}

Result<bool> XcursorCursorScheme::in_use(LocalPack const& pack, std::filesystem::path const&) const
{
    ThemeFiles files(m_access.files);
    auto folders = TAMSI_TRY(theme_folders(m_access.desktop));
    auto settings = TAMSI_TRY(current_settings(m_access, folders));
    auto id = single_line(pack.id);
    return std::ranges::any_of(named_themes(settings), [&](std::string const& name) {
        return is_generated_theme_name(name) && generated_theme_pack(files, folders.themes() / path_from_utf8(name)) == id;
    });
}

Result<CursorsInUse> XcursorCursorScheme::cursors_in_use(std::span<PlacedPack const> packs) const
{
    ThemeFiles files(m_access.files);
    auto folders = TAMSI_TRY(theme_folders(m_access.desktop));
    auto settings = TAMSI_TRY(current_settings(m_access, folders));
    CursorsInUse in_use;
    for (auto const& name : named_themes(settings)) {
        if (!is_generated_theme_name(name))
            continue;
        auto id = generated_theme_pack(files, folders.themes() / path_from_utf8(name));
        auto pack = std::ranges::find_if(packs, [&](PlacedPack const& placed) { return single_line(placed.pack->id) == id; });
        if (id && pack != packs.end()) {
            in_use.pack_id = pack->pack->id;
            break;
        }
    }
    auto app_folder = m_access.files.app_data_folder();
    if (!app_folder)
        return in_use;
    // A backup names the theme from before; without one, restore returns only generated themes to
    // the desktop's default.
    auto backup = TAMSI_TRY(load_backup<CursorThemeBackup>(files, *app_folder / CURSOR_SETTINGS_BACKUP));
    if (backup) {
        auto before = active_theme(backup->settings);
        if (before && !before->empty() && !before->starts_with(GENERATED_THEME_PREFIX))
            in_use.revert_to = std::move(*before);
    }
    return in_use;
}

void XcursorCursorScheme::forget(LocalPack const& pack) const
{
    ThemeFiles files(m_access.files);
    auto folders = desktop_folders(m_access.desktop);
    auto app_folder = m_access.files.app_data_folder();
    if (!folders || !app_folder)
        return;
    auto backup_path = *app_folder / CURSOR_SETTINGS_BACKUP;
    auto backup = load_backup<CursorThemeBackup>(files, backup_path);
    if (!backup || !*backup)
        return;
    auto id = single_line(pack.id);
    std::erase_if((*backup)->themes, [&](std::string const& name) {
        return is_generated_theme_name(name) && generated_theme_pack(files, folders->themes() / path_from_utf8(name)) == id && remove_theme(files, *folders, name);
    });
    (void)save_backup(m_access.files, backup_path, **backup);
}

Result<std::vector<InstalledTheme>> XcursorCursorScheme::installed_themes() const
{
    auto folders = TAMSI_TRY(theme_folders(m_access.desktop));
    auto settings = TAMSI_TRY(current_settings(m_access, folders));
    return find_installed_themes(m_access.files, folders, active_theme(settings));
}

Result<InstalledTheme> XcursorCursorScheme::installed_theme(std::string_view id) const
{
    auto folders = TAMSI_TRY(theme_folders(m_access.desktop));
    auto themes = find_installed_themes(m_access.files, folders, std::nullopt);
    auto theme = std::ranges::find(themes, id, &InstalledTheme::id);
    if (theme == themes.end())
        return failure(theme_not_installed(id));
    return std::move(*theme);
}

Result<void> XcursorCursorScheme::apply_installed_theme(std::string_view id) const
{
    TAMSI_TRY_VOID(installed_theme(id));
    ThemeFiles files(m_access.files);
    auto folders = TAMSI_TRY(theme_folders(m_access.desktop));
    // Nothing is made: the settings name the theme where it lies.
    WrittenPlaces written;
    TAMSI_TRY_VOID(change_settings(m_access, files, folders, std::nullopt, settings_for_theme(std::string(id), ""),
        [](CursorSettings const&) { return Result<void> {}; }, written));
    m_changes.record(CursorChange::Apply, std::move(written.places));
    return {};
}

Result<CursorSize> XcursorCursorScheme::cursor_size() const
{
    auto folders = TAMSI_TRY(theme_folders(m_access.desktop));
    auto settings = TAMSI_TRY(current_settings(m_access, folders));
    auto size_settings = TAMSI_TRY(current_size_settings(m_access, folders));
    return CursorSize { named_cursor_size(size_settings), active_cursor_sizes(m_access.files, folders, settings) };
}

Result<void> XcursorCursorScheme::set_cursor_size(std::uint32_t size) const
{
    ThemeFiles files(m_access.files);
    auto folders = TAMSI_TRY(theme_folders(m_access.desktop));
    auto offered = active_cursor_sizes(m_access.files, folders, TAMSI_TRY(current_settings(m_access, folders)));
    if (std::ranges::find(offered, size) == offered.end())
        return failure(size_not_offered(size));

    auto app_folder = TAMSI_TRY(create_app_data_folder(m_access.files, "Backup directory is unavailable: ", "Could not create backup directory: "));
    remove_leftovers(files, m_access.files, folders, app_folder);
    auto backup_path = app_folder / CURSOR_SIZE_BACKUP;
    auto before = TAMSI_TRY(current_size_settings(m_access, folders));
    // What a failure puts back: a value never set is reset, never written as the default of today.
    auto undo = without_unset_values(m_access, before);
    // The settings from before the first size change are saved once and never refreshed, until a
    // restore has put them back. A value that could not be put back is recorded as the default.
    // A settings file that has appeared since is recorded as it is now.
    auto backup = TAMSI_TRY(load_backup<CursorSizeSettings>(files, backup_path));
    if (!backup) {
        TAMSI_TRY_VOID(save_backup(m_access.files, backup_path, checked_cursor_size_settings(undo)));
    } else if (auto recorded = backup->files; add_new_records(backup->files, before.files), backup->files != recorded) {
        TAMSI_TRY_VOID(save_backup(m_access.files, backup_path, *backup));
    }

    bool plasma_installed = find_program(m_access.desktop, m_access.files, PLASMA_APPLY_CURSOR_THEME).has_value();
    auto wanted = settings_for_size(before, size, plasma_installed);
    WrittenPlaces places;
    auto written = write_cursor_size_settings(m_access, folders, wanted, WriteMode::Strict, &places);
    bool told = false;
    if (written) {
        told = true;
        written = tell_compositors_of(m_access, folders, std::nullopt, size, WriteMode::Strict, &places);
    }
    if (!written) {
        (void)write_cursor_size_settings(m_access, folders, undo, WriteMode::BestEffort);
        if (told)
            (void)tell_compositors_of(m_access, folders, std::nullopt, named_cursor_size(undo), WriteMode::BestEffort);
        return written;
    }
    m_changes.record(CursorChange::Size, std::move(places.places));
    return {};
}

Result<std::string> XcursorCursorScheme::where_cursor_is_set() const
{
    return where_cursor_is_set_json(m_access);
}

}
