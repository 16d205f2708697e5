/*
 * Reads the cursor size from the places a Linux desktop keeps it, works out the settings that put
 * one new size in them, writes settings back, and turns them into a JSON backup and back again.
 * One CursorSizeSettings value carries the state: it is filled by the read, thinned out by the two
 * functions that drop unset or unusable values, changed for a new size, then handed to the
 * per-place writers through the cursor target table. For Xfce and the X server an empty value
 * tells the writer to remove the setting, so the same writers serve for applying a size and for
 * putting a recorded state back.
 */
#include "cursor_size_settings.hpp"

#include "scheme/scheme_writer.hpp"
#include "cursor_targets.hpp"
#include "gsettings_client.hpp"
#include "ini_key_json.hpp"
#include "settings_files.hpp"
#include "theme_files.hpp"
#include "util/json_record.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace tamsi {

namespace {

constexpr char const XRDB[] = "xrdb";
constexpr char const XCURSOR_SIZE[] = "Xcursor.size";
constexpr char const GNOME_SIZE_KEY[] = "cursor-size";

// The arguments that reads and writes of the property share; `tail` picks the action. An empty
// tail prints the value, "-s" with its companions sets it, and "-r" resets it.
std::vector<std::string> xfconf_size_arguments(std::initializer_list<std::string_view> tail)
{
    std::vector<std::string> arguments { "-c", "xsettings", "-p", "/Gtk/CursorThemeSize" };
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return arguments;
}

std::filesystem::path xresources_path(DesktopFolders const& folders)
{
    return folders.home / ".Xresources";
}

std::filesystem::path plasma_path(DesktopFolders const& folders)
{
    return folders.config_home / PLASMA_SETTINGS_FILE;
}

// xrdb, where it is installed and there is an X display for it to reach.
std::optional<std::filesystem::path> find_xrdb(SettingsAccess const& access)
{
    auto display = access.desktop.environment_variable("DISPLAY");
    if (!display || display->empty())
        return std::nullopt;
    return find_program(access.desktop, access.files, XRDB);
}

// Accepts only a whole positive decimal number that fits 32 bits, with white space around it. " 48
// " gives 48, while "0", "-1", "48px" and "4294967296" give nothing, so callers can treat an empty
// result as no usable size.
std::optional<std::uint32_t> parse_size(std::optional<std::string> const& text)
{
    if (!text)
        return std::nullopt;
    auto trimmed = trim_white_space(*text);
    std::uint32_t size = 0;
    auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), size);
    if (error != std::errc {} || end != trimmed.data() + trimmed.size() || size == 0)
        return std::nullopt;
    return size;
}

// Whether an X resource line names Xcursor.size: "Xcursor.size:", with blanks allowed around the name.
bool is_xcursor_size_line(std::string_view line)
{
    auto trimmed = trim_white_space(line);
    if (!trimmed.starts_with(XCURSOR_SIZE))
        return false;
    // Only blanks may stand between the name and the colon: "Xcursor.size : 32" matches,
    // "Xcursor.sizes: 32" does not. Both callers that split a matching line rely on that colon
    // being there.
    return trim_white_space(trimmed.substr(std::string_view(XCURSOR_SIZE).size())).starts_with(':');
}

// Two kinds of nothing: a failure means xrdb could not be run properly, an empty optional means it
// ran and the server holds no Xcursor.size.
Result<std::optional<std::string>> query_xrdb(SettingsAccess const& access, std::filesystem::path const& xrdb)
{
    auto resources = TAMSI_TRY(run_desktop_tool(access, xrdb, { "-query" }));
    return xcursor_size_resource(resources);
}

// True when the file was changed.
Result<bool> write_plasma_size(SettingsAccess const& access, DesktopFolders const& folders, PlasmaSizeFile const& wanted)
{
    auto path = plasma_path(folders);
    auto file = read_settings_file(access.files, path);
    // A link, whether found now or when the settings were recorded, leaves the place untouched and
    // counts as unchanged.
    if (file.kind == SettingsFileKind::Link || wanted.kind == SettingsFileKind::Link)
        return false;
    ThemeFiles files(access.files);
    if (file.kind == SettingsFileKind::None) {
        // A missing file is created only for a plain new size, as settings_for_size asks for it.
        // Settings that carry a record describe an earlier state, and a file gone since then is
        // not brought back for them.
        if (wanted.kind != SettingsFileKind::File || !wanted.size || wanted.record)
            return false;
        return changed_when_done(files.write_atomically(path, with_ini_value("", PLASMA_GROUP, PLASMA_SIZE_KEY, wanted.size)));
    }
    auto const& text = file.bytes;
    if (wanted.record) {
        // The lines as they were, byte for byte; a file this program made goes once it is empty.
        auto restored = restored_ini_key(text, PLASMA_GROUP, PLASMA_SIZE_KEY, *wanted.record);
        if (wanted.record->kind == SettingsFileKind::None && restored.empty())
            return changed_when_done(access.files.remove_file(path));
        // Equal bytes are not written again, and the false keeps the place from being noted as
        // changed.
        return restored == text ? Result<bool>(false) : changed_when_done(files.write_atomically(path, restored));
    }
    // Without a record only the key's value is known, not the line as it once stood. This serves a
    // new size and backups that hold no kdeRecord.
    auto edited = with_ini_value(text, PLASMA_GROUP, PLASMA_SIZE_KEY, wanted.size);
    // A file that was not there before is this program's: once its one line is gone, so is the file.
    if (wanted.kind == SettingsFileKind::None && edited == fmt::format("[{}]\n", PLASMA_GROUP))
        return changed_when_done(access.files.remove_file(path));
    if (edited == text)
        return false;
    return changed_when_done(files.write_atomically(path, edited));
}

// Only a file that is there is written: ~/.Xresources is made by the user, never by this program,
// and a file recorded as absent was never changed.
Result<bool> write_xresources(SettingsAccess const& access, DesktopFolders const& folders, XresourcesFile const& wanted)
{
    auto path = xresources_path(folders);
    auto file = read_settings_file(access.files, path);
    if (wanted.kind != SettingsFileKind::File || file.kind == SettingsFileKind::Link)
        return false;
    // A file recorded as present but gone by now does not stop here; it is written anew from its
    // recorded bytes.
    if (file.kind == SettingsFileKind::File && file.bytes == wanted.bytes)
        return false;
    return changed_when_done(ThemeFiles(access.files).write_atomically(path, wanted.bytes));
}

// Merges Xcursor.size into the X server's resources, or loads them again without it. xrdb reads
// resources from a file only (programs run here take no input), which lies in the app data folder
// for the run; -nocpp keeps its lines from being read as preprocessor directives.
// True when xrdb changed the X server's resources.
Result<bool> write_xrdb(SettingsAccess const& access, std::optional<std::string> const& wanted)
{
    auto xrdb = find_xrdb(access);
    if (!xrdb)
        return false;
    std::string resources;
    char const* verb = "-merge";
    if (wanted) {
        // The value has to stay on one line, since a line break would start another resource.
        resources = fmt::format("{}: {}\n", XCURSOR_SIZE, single_line(*wanted));
    } else {
        // Merging can add or replace a resource but not take one away. Removal therefore reads the
        // whole set, leaves out the Xcursor.size lines and loads the rest in place of the old set:
        // "Xft.dpi: 96" and "Xcursor.size: 48" become "Xft.dpi: 96" alone.
        auto all = TAMSI_TRY(run_desktop_tool(access, *xrdb, { "-query" }));
        // With nothing to remove, the server's resources are not loaded again and the place is not
        // noted as changed.
        if (!xcursor_size_resource(all))
            return false;
        for (auto const& line : text_lines(all)) {
            if (!is_xcursor_size_line(line.content))
                resources += std::string(line.content) + "\n";
        }
        verb = "-load";
    }
    auto folder = TAMSI_TRY(create_app_data_folder(access.files, "Backup directory is unavailable: ", "Could not create backup directory: "));
    // The time in the file name keeps the input of one run apart from that of another.
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto input = folder / fmt::format("{}{}", CURSOR_SIZE_RESOURCES, nanoseconds);
    TAMSI_TRY_VOID(access.files.write_file_durably(input, resources));
    // The result is kept instead of being unwrapped at once, because an early return here would
    // leave the input file behind when xrdb fails.
    auto ran = run_desktop_tool(access, *xrdb, { "-nocpp", verb, utf8_from_path(input) });
    (void)access.files.remove_file(input);
    if (!ran)
        return failure(std::move(ran.error()));
    return true;
}

}

// Takes the values as text without judging them; parse_size is applied later, by the functions
// that need a number. A missing xfconf-query or xrdb leaves its value empty, whereas a tool that
// is there and fails makes the whole read fail.
Result<CursorSizeSettings> read_cursor_size_settings(SettingsAccess const& access, DesktopFolders const& folders)
{
    CursorSizeSettings settings;
    settings.gnome = TAMSI_TRY(gsettings_get(access, GNOME_INTERFACE_SCHEMA, GNOME_SIZE_KEY));
    if (auto xfconf = find_program(access.desktop, access.files, XFCONF_QUERY)) {
        auto run = run_desktop_program(access, *xfconf, xfconf_size_arguments({}));
        // xfconf-query treats a property that was never set as an error. That one message leaves
        // the value empty; other failures are passed on by tool_output.
        if (!exited_saying(run, NO_XFCE_PROPERTY))
            settings.xfce = std::string(trim_white_space(TAMSI_TRY(tool_output(XFCONF_QUERY, std::move(run)))));
    }
    auto plasma = read_settings_file(access.files, plasma_path(folders));
    settings.kde.kind = plasma.kind;
    // Nothing is recorded from behind a link, as write_plasma_size does not write when the
    // recorded kind is a link.
    if (plasma.kind != SettingsFileKind::Link) {
        settings.kde.size = ini_value(plasma.bytes, PLASMA_GROUP, PLASMA_SIZE_KEY);
        settings.kde.record = record_ini_key(plasma.kind, plasma.bytes, PLASMA_GROUP, PLASMA_SIZE_KEY);
    }
    auto xresources = read_settings_file(access.files, xresources_path(folders));
    settings.xresources.kind = xresources.kind;
    settings.xresources.bytes = std::move(xresources.bytes);
    settings.files = read_settings_files(access.files, folders, CursorKey::Size);
    settings.schemas = TAMSI_TRY(read_schema_values(access, GNOME_SIZE_KEY));
    if (auto xrdb = find_xrdb(access))
        settings.xrdb = TAMSI_TRY(query_xrdb(access, *xrdb));
    return settings;
}

// gsettings answers with the schema's default for a key nobody has set, so a value that was read
// does not prove that one was chosen. Such values are dropped here, and a default is not mistaken
// for a setting.
CursorSizeSettings without_unset_values(SettingsAccess const& access, CursorSizeSettings settings)
{
    if (settings.gnome && gsettings_key_unset(access, GNOME_INTERFACE_SCHEMA, GNOME_SIZE_KEY))
        settings.gnome.reset();
    drop_unset_schema_values(access, GNOME_SIZE_KEY, settings.schemas);
    return settings;
}

CursorSizeSettings checked_cursor_size_settings(CursorSizeSettings settings)
{
    for (auto* value : { &settings.gnome, &settings.xfce, &settings.xrdb }) {
        if (*value && !parse_size(*value))
            value->reset();
    }
    std::erase_if(settings.schemas, [](auto const& entry) { return !parse_size(entry.second); });
    return settings;
}

// The first usable size wins, in the order of the list, and unusable text is passed over: with
// gnome "0", xfce empty and Plasma "36" the answer is 36. The running X server is asked before
// ~/.Xresources.
std::optional<std::uint32_t> named_cursor_size(CursorSizeSettings const& settings)
{
    std::optional<std::string> const xresources
        = settings.xresources.kind == SettingsFileKind::File ? xcursor_size_resource(settings.xresources.bytes) : std::nullopt;
    for (auto const* value : { &settings.gnome, &settings.xfce, &settings.kde.size, &settings.xrdb, &xresources }) {
        if (auto size = parse_size(*value))
            return size;
    }
    return std::nullopt;
}

// Starts from the current settings because the file kinds and the text of ~/.Xresources must carry
// over; only the size in them changes.
CursorSizeSettings settings_for_size(CursorSizeSettings settings, std::uint32_t size, bool plasma_installed)
{
    auto text = std::to_string(size);
    // Set wherever the tool is installed, which the writer finds out.
    settings.gnome = text;
    settings.xfce = text;
    settings.xrdb = text;
    // A link stays a link, which the writer skips. An absent file turns into a wanted one only
    // where Plasma is installed, and the empty record makes the writer set the value instead of
    // restoring an old line.
    if (settings.kde.kind == SettingsFileKind::File || (settings.kde.kind == SettingsFileKind::None && plasma_installed))
        settings.kde = { SettingsFileKind::File, text, std::nullopt };
    if (settings.xresources.kind == SettingsFileKind::File)
        settings.xresources.bytes = with_xcursor_size(settings.xresources.bytes, text);
    // Replaces the whole member, so nothing read from the settings files earlier carries over into
    // the new size.
    settings.files = { {}, text };
    for (auto const& schema : DESKTOP_SCHEMAS)
        settings.schemas[std::string(schema.name)] = text;
    return settings;
}

// A desktop without this schema or key is no failure: nothing is written or noted. The place is
// noted only after the put has succeeded, so `written` does not name a place whose write failed.
Result<void> write_gnome_size(CursorTarget const& target, SizeWrite const& write)
{
    if (!TAMSI_TRY(gsettings_has_schema(write.access, GNOME_INTERFACE_SCHEMA, GNOME_SIZE_KEY)))
        return {};
    TAMSI_TRY_VOID(gsettings_put(write.access, GNOME_INTERFACE_SCHEMA, GNOME_SIZE_KEY, write.settings.gnome));
    note_written(write.written, target, CursorKey::Size);
    return {};
}

Result<void> write_xfce_size(CursorTarget const& target, SizeWrite const& write)
{
    auto xfconf = find_program(write.access.desktop, write.access.files, XFCONF_QUERY);
    if (!xfconf)
        return {};
    auto const& xfce = write.settings.xfce;
    // "-n" creates the property where it does not exist yet, and "-t int" gives the type that
    // needs. Without a wanted value the property is reset.
    auto run = run_desktop_program(write.access, *xfconf, xfce ? xfconf_size_arguments({ "-n", "-t", "int", "-s", *xfce }) : xfconf_size_arguments({ "-r" }));
    // Resetting a value that was never set is no failure.
    if (!xfce && exited_saying(run, NO_XFCE_PROPERTY))
        return {};
    TAMSI_TRY(tool_output(utf8_from_path(xfconf->filename()), std::move(run)));
    note_written(write.written, target, CursorKey::Size);
    return {};
}

namespace {

// A file's write: its error named after the file, and the place noted once it has changed.
Result<void> file_written(Result<bool> changed, std::filesystem::path const& path, CursorTarget const& target, WrittenPlaces* written)
{
    if (!changed)
        return failure(fmt::format("Could not write {}: {}", utf8_from_path(path), changed.error()));
    // A file that already held the wanted content succeeds without being noted.
    if (*changed)
        note_written(written, target, CursorKey::Size);
    return {};
}

}

Result<void> write_plasma_size_place(CursorTarget const& target, SizeWrite const& write)
{
    return file_written(write_plasma_size(write.access, write.folders, write.settings.kde), plasma_path(write.folders), target, write.written);
}

Result<void> write_xresources_place(CursorTarget const& target, SizeWrite const& write)
{
    return file_written(write_xresources(write.access, write.folders, write.settings.xresources), xresources_path(write.folders), target, write.written);
}

Result<void> write_x_server_place(CursorTarget const& target, SizeWrite const& write)
{
    // False covers both a missing xrdb or display and a resource that was already gone; neither is
    // noted.
    if (TAMSI_TRY(write_xrdb(write.access, write.settings.xrdb)))
        note_written(write.written, target, CursorKey::Size);
    return {};
}

// The target must name a schema, as its pointer is followed unchecked.
Result<void> write_schema_size(CursorTarget const& target, SizeWrite const& write)
{
    return write_schema_value_of(write.access, *target.schema, GNOME_SIZE_KEY, write.settings.schemas, nullptr, write.written);
}

// The target must name a settings file, as its pointer is followed unchecked.
Result<void> write_settings_file_size(CursorTarget const& target, SizeWrite const& write)
{
    return write_settings_file(write.access, write.folders, *target.file, CursorKey::Size, write.settings.files, write.written);
}

// The member pointer selects the size writer of each target, so the walk over the targets is
// shared and only the function called for a place differs.
Result<void> write_cursor_size_settings(SettingsAccess const& access, DesktopFolders const& folders, CursorSizeSettings const& settings, WriteMode mode,
    WrittenPlaces* written)
{
    return write_cursor_targets(&CursorTarget::write_size, SizeWrite { access, folders, settings, mode, written });
}

namespace {

// The cursor size backup as its file holds it. A backup written before the settings files and the
// schemas were kept has neither.
struct SizeBackupJson {
    std::optional<std::string> gnome;
    std::optional<std::string> xfce;
    // The kind of the Plasma file by name: none, file or link. It is kept beside the value because
    // a missing file and a file without the key are restored differently.
    std::optional<std::string> kde_file;
    std::optional<std::string> kde;
    std::optional<IniKeyJson> kde_record;
    std::optional<std::string> xresources_file;
    // The full text of ~/.Xresources, held only when its kind is file.
    std::optional<std::string> xresources;
    std::optional<std::string> xrdb;
    std::map<std::string, IniKeyJson> files;
    std::map<std::string, std::string> schemas;
};

}

// Ties the JSON keys to the members. All of them are optional to the parser, so what a backup must
// really hold is checked in read_cursor_size_backup_json.
template <>
struct JsonRecord<SizeBackupJson> {
    static constexpr std::string_view EXPECTED = "struct CursorSizeSettings";
    static constexpr std::tuple FIELDS {
        json_field("gnome", &SizeBackupJson::gnome, Presence::Optional),
        json_field("xfce", &SizeBackupJson::xfce, Presence::Optional),
        json_field("kdeFile", &SizeBackupJson::kde_file, Presence::Optional),
        json_field("kde", &SizeBackupJson::kde, Presence::Optional),
        json_field("kdeRecord", &SizeBackupJson::kde_record, Presence::Optional),
        json_field("xresourcesFile", &SizeBackupJson::xresources_file, Presence::Optional),
        json_field("xresources", &SizeBackupJson::xresources, Presence::Optional),
        json_field("xrdb", &SizeBackupJson::xrdb, Presence::Optional),
        json_field("files", &SizeBackupJson::files, Presence::Optional),
        json_field("schemas", &SizeBackupJson::schemas, Presence::Optional),
    };
};

std::string write_cursor_size_backup_json(CursorSizeSettings const& settings)
{
    // Filled by position, so this order must follow the members of SizeBackupJson. Many neighbours
    // share a type, and two swapped values would still compile.
    SizeBackupJson json {
        settings.gnome,
        settings.xfce,
        std::string(settings_file_kind_name(settings.kde.kind)),
        settings.kde.size,
        settings.kde.record ? std::optional(ini_key_json(*settings.kde.record)) : std::nullopt,
        std::string(settings_file_kind_name(settings.xresources.kind)),
        settings.xresources.kind == SettingsFileKind::File ? std::optional(settings.xresources.bytes) : std::nullopt,
        settings.xrdb,
        files_json(settings.files),
        settings.schemas,
    };
    return backup_text(json);
}

// Reverses write_cursor_size_backup_json and returns settings only when every part holds together,
// so a damaged backup is refused before anything is written from it.
Result<CursorSizeSettings> read_cursor_size_backup_json(std::string_view text)
{
    auto json = parse_json_record<SizeBackupJson>(std::string(text));
    if (!json)
        return failure("the cursor size backup: " + json.error());
    auto kind = [](std::optional<std::string> const& name, std::string_view key) -> Result<SettingsFileKind> {
        // A missing kind is looked up as empty text and so meets the same check as a misspelt one.
        auto named = settings_file_kind_named(name.value_or(""));
        if (!named)
            return failure(fmt::format("the cursor size backup's {} is not none, file or link", key));
        return named;
    };
    CursorSizeSettings settings;
    settings.gnome = std::move(json->gnome);
    settings.xfce = std::move(json->xfce);
    settings.kde.kind = TAMSI_TRY(kind(json->kde_file, "kdeFile"));
    settings.kde.size = std::move(json->kde);
    settings.xresources.kind = TAMSI_TRY(kind(json->xresources_file, "xresourcesFile"));
    settings.xrdb = std::move(json->xrdb);
    settings.files = TAMSI_TRY(files_from_json(json->files, "cursor size backup"));
    settings.schemas = std::move(json->schemas);
    if (json->kde_record) {
        auto record = ini_key_from_json(*json->kde_record);
        if (!record)
            return failure("the cursor size backup's kdeRecord: " + record.error());
        settings.kde.record = std::move(*record);
    }
    if (settings.xresources.kind == SettingsFileKind::File) {
        // Without this check a backup lacking the text would restore ~/.Xresources as an empty
        // file. Text that is present but empty is accepted.
        if (!json->xresources)
            return failure("the cursor size backup holds no bytes of ~/.Xresources");
        settings.xresources.bytes = std::move(*json->xresources);
    }
    return settings;
}

// Rewrites every line that sets Xcursor.size and keeps the other lines and all line ends. With
// "48", "Xcursor.size : 24" becomes "Xcursor.size : 48"; a text without such a line gets one at
// its end.
std::string with_xcursor_size(std::string_view text, std::string_view value)
{
    std::string edited;
    bool found = false;
    for (auto const& line : text_lines(text)) {
        if (is_xcursor_size_line(line.content)) {
            // The name as the line writes it, blanks and all, then the new value.
            edited += line.content.substr(0, line.content.find(':') + 1);
            edited += " ";
            edited += single_line(value);
            found = true;
        } else {
            edited += line.content;
        }
        edited += line.end;
    }
    if (!found) {
        // Ends an unfinished last line first: after "Xft.dpi: 96" without a line break, the new
        // resource would otherwise become part of that value.
        if (!edited.empty() && !edited.ends_with('\n'))
            edited += "\n";
        edited += fmt::format("{}: {}\n", XCURSOR_SIZE, single_line(value));
    }
    return edited;
}

// The last matching line wins, as when X resources are loaded: 24 followed by 48 gives "48". A
// line with nothing after the colon gives an empty string, which is not the same as no line at
// all.
std::optional<std::string> xcursor_size_resource(std::string_view text)
{
    std::optional<std::string> value;
    for (auto const& line : text_lines(text)) {
        if (is_xcursor_size_line(line.content))
            value = std::string(trim_white_space(line.content.substr(line.content.find(':') + 1)));
    }
    return value;
}

}
