/*
 * Reads, sets and undoes the XCURSOR_PATH entry of Flatpak's user-wide overrides. The value is
 * read and set by running the flatpak tool, while undoing edits the overrides file itself. A
 * backup in the app data folder links the two: setting saves it before the tool runs, and undoing
 * acts only if it is there and deletes it last. Both read the overrides file before changing
 * anything and stop if it is a link.
 */
#include "flatpak_override.hpp"

#include "desktop_settings.hpp"
#include "ini_key_json.hpp"
#include "scheme/scheme_writer.hpp"
#include "theme_files.hpp"

#include <fmt/format.h>

namespace tamsi {

namespace {

// {"overrides": {"kind": "file", "lines": ["XCURSOR_PATH=/home/me/.icons"], ...}}
struct FlatpakBackupJson {
    IniKeyJson overrides;
};

}

// The unnamed namespace is closed around this specialization because it must stand in a namespace
// that encloses the template, and it must come before the first parse of the record.
template <>
struct JsonRecord<FlatpakBackupJson> {
    static constexpr std::string_view EXPECTED = "struct FlatpakBackup";
    static constexpr std::tuple FIELDS {
        json_field("overrides", &FlatpakBackupJson::overrides),
    };
};

namespace {

constexpr char const FLATPAK[] = "flatpak";
constexpr char const ENVIRONMENT_GROUP[] = "Environment";
constexpr char const XCURSOR_PATH[] = "XCURSOR_PATH";
// In the app data folder: the overrides file's XCURSOR_PATH lines from before the first set.
constexpr char const FLATPAK_BACKUP[] = "flatpak-cursor-path-backup.json";

// For setting only, where a missing flatpak is an error. The query and the undo look for the
// program themselves, since they can do without it.
Result<std::filesystem::path> installed_flatpak(SettingsAccess const& access)
{
    auto tool = find_program(access.desktop, access.files, FLATPAK);
    if (!tool)
        return failure("Flatpak is not installed");
    return *tool;
}

// The XCURSOR_PATH of the user's global overrides, as flatpak shows them.
Result<std::optional<std::string>> shown_cursor_path(SettingsAccess const& access, std::filesystem::path const& tool)
{
    auto shown = run_desktop_tool(access, tool, { "override", "--user", "--show" });
    if (!shown)
        return failure("Could not read the Flatpak overrides: " + shown.error());
    // Without such an entry the result is an empty optional, which compares unequal to
    // FLATPAK_CURSOR_PATH, so callers compare it without testing it first.
    return ini_value(*shown, ENVIRONMENT_GROUP, XCURSOR_PATH);
}

// The file that `flatpak override --user` keeps the overrides of every application in: under
// $FLATPAK_USER_DIR, else $XDG_DATA_HOME/flatpak.
Result<std::filesystem::path> overrides_file(Desktop const& desktop)
{
    std::filesystem::path user_folder;
    // An empty or relative value is passed over: "/srv/fp" gives /srv/fp/overrides/global, but
    // "fp" falls back to the data folder.
    if (auto folder = desktop.environment_variable("FLATPAK_USER_DIR"); folder && !folder->empty() && path_from_utf8(*folder).is_absolute()) {
        user_folder = path_from_utf8(*folder);
    } else {
        auto folders = desktop_folders(desktop);
        if (!folders)
            return failure("The Flatpak user folder is unavailable: " + folders.error());
        user_folder = folders->data_home / "flatpak";
    }
    return user_folder / "overrides" / "global";
}

// Only a link is turned into an error. A file that does not exist comes back as kind None, which
// the backup records and the undo relies on.
Result<SettingsFile> read_overrides_file(FileReader const& files, std::filesystem::path const& path)
{
    auto file = read_settings_file(files, path);
    if (file.kind == SettingsFileKind::Link)
        return failure(fmt::format("The Flatpak overrides file {} is a link or cannot be read: it is left as it is", utf8_from_path(path)));
    return file;
}

// An unreadable backup is a failure, not an absent one: the set would otherwise record again and
// overwrite the user's original lines.
Result<std::optional<IniKeyRecord>> load_backup(FileSystem const& files, std::filesystem::path const& path)
{
    auto content = ThemeFiles(files).read_if_present(path);
    if (!content)
        return failure("Could not read the Flatpak override backup: " + content.error());
    if (!*content)
        return std::optional<IniKeyRecord> {};
    auto json = parse_json_record<FlatpakBackupJson>(**content);
    // Parse and conversion errors end up in one result, so that a single message with the path
    // covers both.
    auto record = json ? ini_key_from_json(json->overrides) : Result<IniKeyRecord>(failure(std::move(json.error())));
    if (!record)
        return failure(fmt::format("Could not read the Flatpak override backup {}: {}", utf8_from_path(path), record.error()));
    return std::optional(std::move(*record));
}

}

Result<std::optional<FlatpakCursorPath>> flatpak_cursor_path(Platform const& platform)
{
    SettingsAccess access { platform.files, platform.programs, platform.desktop };
    auto tool = find_program(access.desktop, access.files, FLATPAK);
    if (!tool)
        return std::optional<FlatpakCursorPath> {};
    auto current = TAMSI_TRY(shown_cursor_path(access, *tool));
    // A different path set by the user counts as not set, just like no entry at all.
    return std::optional(FlatpakCursorPath { current == FLATPAK_CURSOR_PATH, FLATPAK_CURSOR_PATH });
}

Result<void> set_flatpak_cursor_path(Platform const& platform)
{
    SettingsAccess access { platform.files, platform.programs, platform.desktop };
    auto tool = TAMSI_TRY(installed_flatpak(access));
    auto path = TAMSI_TRY(overrides_file(access.desktop));
    // flatpak would replace a link with a file of its own, or write where it leads.
    auto overrides = TAMSI_TRY(read_overrides_file(access.files, path));
    // Returning before the backup matters: a record made now would take this program's own value
    // for the user's.
    if (TAMSI_TRY(shown_cursor_path(access, tool)) == FLATPAK_CURSOR_PATH)
        return {};
    auto app_folder = TAMSI_TRY(create_app_data_folder(access.files, "Backup directory is unavailable: ", "Could not create backup directory: "));
    auto backup_path = app_folder / FLATPAK_BACKUP;
    bool recorded_now = false;
    // A record from an earlier set is kept. If it holds /a and the user has since chosen /b,
    // setting again still leaves /a as the value to go back to.
    if (!TAMSI_TRY(load_backup(access.files, backup_path))) {
        auto record = record_ini_key(overrides.kind, overrides.bytes, ENVIRONMENT_GROUP, XCURSOR_PATH);
        // The app data folder is the program's own, and may be a link the user made.
        auto temporary = backup_path;
        temporary += ".tmp";
        // Written beside the backup and then renamed over it, so that a write that fails midway
        // never leaves half a record under the real name. The tool is not run unless both steps
        // succeed.
        auto saved = access.files.write_file_durably(temporary, backup_text(FlatpakBackupJson { ini_key_json(record) }));
        if (saved)
            saved = access.files.rename(temporary, backup_path);
        if (!saved)
            return failure("Could not save the Flatpak override backup: " + saved.error());
        recorded_now = true;
    }
    auto set = run_desktop_tool(access, tool, { "override", "--user", fmt::format("--env={}={}", XCURSOR_PATH, FLATPAK_CURSOR_PATH) });
    if (!set) {
        // Only a record made by this call is dropped; an older one still describes the lines from
        // before an earlier set. A failed removal is ignored in favour of the tool's error.
        if (recorded_now)
            (void)access.files.remove_file(backup_path);
        return failure("Could not set the cursor path of Flatpak applications: " + set.error());
    }
    return {};
}

Result<void> undo_flatpak_cursor_path(Platform const& platform)
{
    SettingsAccess access { platform.files, platform.programs, platform.desktop };
    auto app_folder = access.files.app_data_folder();
    if (!app_folder)
        return failure("Backup directory is unavailable: " + app_folder.error());
    auto backup_path = *app_folder / FLATPAK_BACKUP;
    auto record = TAMSI_TRY(load_backup(access.files, backup_path));
    if (!record)
        return {};
    // From here on flatpak may be missing: the file is edited directly, and the tool, if found, is
    // only asked what it shows.
    auto path = TAMSI_TRY(overrides_file(access.desktop));
    auto overrides = TAMSI_TRY(read_overrides_file(access.files, path));
    // Only the lines the set wrote are put back: `flatpak override --unset-env` would leave an entry
    // that unsets the variable for every application, which the user never had.
    bool holds_path = overrides.kind == SettingsFileKind::File && ini_value(overrides.bytes, ENVIRONMENT_GROUP, XCURSOR_PATH) == FLATPAK_CURSOR_PATH;
    // A flatpak that still shows the path keeps its overrides elsewhere: nothing here to put back.
    if (auto tool = find_program(access.desktop, access.files, FLATPAK); tool && !holds_path && TAMSI_TRY(shown_cursor_path(access, *tool)) == FLATPAK_CURSOR_PATH)
        return failure(fmt::format("Flatpak does not keep its overrides in {}: the cursor path it shows is left as it is", utf8_from_path(path)));
    // If the user has changed the value or deleted the file, nothing is written, but the backup is
    // still removed below.
    if (holds_path) {
        // Works from the file's present bytes, so other overrides added since the set are not
        // lost.
        auto restored = restored_ini_key(overrides.bytes, ENVIRONMENT_GROUP, XCURSOR_PATH, *record);
        Result<void> written;
        // There was no file before the set and nothing is left in it now, so it is removed rather
        // than left empty. With other overrides in it, it is written back instead.
        if (record->kind == SettingsFileKind::None && restored.empty())
            written = access.files.remove_file(path);
        else
            written = ThemeFiles(access.files).write_atomically(path, restored);
        if (!written)
            return failure(fmt::format("Could not put back the Flatpak overrides file {}: {}", utf8_from_path(path), written.error()));
    }
    // Comes last, so that a failure above keeps the record and the undo can be tried again.
    if (auto removed = access.files.remove_file(backup_path); !removed)
        return failure("Could not remove the Flatpak override backup: " + removed.error());
    return {};
}

}
