/*
 * Reads, writes and backs up the cursor theme that several desktops and toolkits each keep in a
 * place of their own. read_cursor_settings gathers these places into one CursorSettings;
 * write_cursor_settings takes such a value and has write_cursor_targets run the theme writers
 * further down, each of which puts one place right. The JSON functions carry the same value to a
 * backup text and back, and the without_ and checked_ functions clear values that must not be put
 * back, since an absent value is written as a reset. Nothing is cached: the state is read anew, or
 * handed in as `current` to spare writes.
 */
#include "desktop_settings.hpp"

#include "catalog/library.hpp"
#include "cursor_targets.hpp"
#include "gsettings_client.hpp"
#include "ini_key_json.hpp"
#include "settings_files.hpp"
#include "theme_files.hpp"
#include "util/json_record.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace tamsi {

namespace {

// Plasma keeps no "unset" state that its tool can restore; this is its own default theme.
constexpr char const PLASMA_DEFAULT_THEME[] = "breeze_cursors";

// The schema, then the key. Cinnamon and MATE are read and written with the same key under their
// own schemas, and write_schema_value_of compares with it to tell a theme from a size.
constexpr std::array<std::string_view, 2> GNOME_KEY { "org.gnome.desktop.interface", "cursor-theme" };
// The start of each xfconf-query call here: the channel, then the property. With nothing after
// them the tool prints the value.
constexpr std::array<std::string_view, 4> XFCE_PROPERTY { "-c", "xsettings", "-p", "/Gtk/CursorThemeName" };

}

// `run` is taken by value so that its output can be moved out.
Result<std::string> tool_output(std::string_view name, Result<ProgramRun> run)
{
    if (!run)
        return failure(fmt::format("Could not start {}: {}", name, run.error()));
    // Asked before the exit code, so that a run ended for its length is reported as that, whatever
    // code it carries.
    if (run->end == ToolRun::End::TimedOut)
        return failure(fmt::format("{} did not finish within {} seconds", name, DESKTOP_TOOL_TIME_LIMIT.count()));
    if (run->exit_code != 0) {
        auto message = trim_white_space(run->standard_error);
        // A tool that fails without a word is reported by its code: white space alone on standard
        // error counts as no message.
        if (message.empty())
            return failure(fmt::format("{} failed with exit code {}", name, run->exit_code));
        return failure(fmt::format("{} failed: {}", name, message));
    }
    // A plain return would copy the text, since it is a member reached through `run` and not a
    // local of its own.
    return std::move(run->standard_output);
}

// Gives the run unjudged, so that a caller can ask exited_saying about it before tool_output makes
// an error of any code but 0. read_cursor_settings needs that for an XFCE property never set.
Result<ProgramRun> run_desktop_program(SettingsAccess const& access, std::filesystem::path const& program, std::vector<std::string> const& arguments)
{
    return access.programs.run_program(program, arguments, DESKTOP_TOOL_TIME_LIMIT);
}

Result<std::string> run_desktop_tool(SettingsAccess const& access, std::filesystem::path const& program, std::vector<std::string> const& arguments)
{
    // Errors name the tool by its file name alone, without its folder.
    return tool_output(utf8_from_path(program.filename()), run_desktop_program(access, program, arguments));
}

bool exited_saying(Result<ProgramRun> const& run, std::string_view words)
{
    // The code and the words must both match. A run that never started, was timed out or exited
    // with another code gives false, so the caller still treats it as a failure.
    return run && run->end == ToolRun::End::Exited && run->exit_code == 1 && run->standard_error.find(words) != std::string::npos;
}

namespace {

// `tail` goes after the channel and the property; an empty one makes the call a query. The views
// are copied into strings, so the result doesn't depend on what they point to.
std::vector<std::string> xfconf_arguments(std::initializer_list<std::string_view> tail)
{
    std::vector<std::string> arguments(XFCE_PROPERTY.begin(), XFCE_PROPERTY.end());
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return arguments;
}

}

void WrittenPlaces::add(std::string_view place, TakesEffect takes_effect)
{
    // A place added a second time keeps its first entry and that entry's TakesEffect; the later
    // one is dropped.
    if (std::ranges::find(places, place, &ChangedPlace::place) == places.end())
        places.push_back({ std::string(place), takes_effect });
}

void note_written(WrittenPlaces* written, std::string_view place, TakesEffect takes_effect)
{
    if (written)
        written->add(place, takes_effect);
}

// Compares whole entries of the colon-separated list, with case. For "ubuntu:GNOME" the first pass
// takes "ubuntu" and leaves "GNOME"; the second finds no colon and takes the rest. "GNOME"
// therefore matches, while "gnome" or "GNO" does not. An unset or empty variable names no desktop.
bool desktop_running(Desktop const& desktop, std::string_view name)
{
    auto current = desktop.environment_variable("XDG_CURRENT_DESKTOP");
    // A view into `current`, which has to live as long as the loop.
    std::string_view names = current ? std::string_view(*current) : std::string_view {};
    while (!names.empty()) {
        auto colon = names.find(':');
        // Without a colon the length is npos, which substr takes as everything that is left.
        if (names.substr(0, colon) == name)
            return true;
        names = colon == std::string_view::npos ? std::string_view {} : names.substr(colon + 1);
    }
    return false;
}

Result<std::optional<std::string>> read_schema_value(SettingsAccess const& access, DesktopSchema const& schema, std::string_view key)
{
    // Asked first, so that no gsettings call is made for a desktop that is not running, even if
    // its schema is installed.
    if (!desktop_running(access.desktop, schema.desktop))
        return std::optional<std::string> {};
    return gsettings_get(access, schema.schema, key);
}

Result<void> write_schema_value(SettingsAccess const& access, DesktopSchema const& schema, std::string_view key, std::optional<std::string> const& value)
{
    // Counts as success: a desktop that does not run has nothing to be set. A caller can't tell
    // this from a value written.
    if (!desktop_running(access.desktop, schema.desktop))
        return {};
    return gsettings_put(access, schema.schema, key, value);
}

Result<std::map<std::string, std::string>> read_schema_values(SettingsAccess const& access, std::string_view key)
{
    std::map<std::string, std::string> values;
    for (auto const& schema : DESKTOP_SCHEMAS) {
        // A schema without a value gets no entry rather than an empty one, because
        // write_schema_value_of takes a missing entry as a reset.
        if (auto value = TAMSI_TRY(read_schema_value(access, schema, key)))
            values.emplace(schema.name, std::move(*value));
    }
    return values;
}

Result<void> write_schema_value_of(SettingsAccess const& access, DesktopSchema const& schema, std::string_view key,
    std::map<std::string, std::string> const& values, std::map<std::string, std::string> const* current, WrittenPlaces* written)
{
    // Turns a missing entry into an absent value, so that "no entry" can be compared and passed on
    // like any other value.
    auto value_of = [](std::map<std::string, std::string> const& map, std::string_view name) {
        auto found = map.find(std::string(name));
        return found == map.end() ? std::optional<std::string> {} : std::optional(found->second);
    };
    auto wanted = value_of(values, schema.name);
    // Two absent values are equal too, so a key with no value in either map is not reset again.
    // This check comes first because it needs neither the environment nor a tool.
    if (current && value_of(*current, schema.name) == wanted)
        return {};
    if (!desktop_running(access.desktop, schema.desktop))
        return {};
    // A schema or key that is not installed is passed over without an error, and before the write
    // that would need it.
    if (!TAMSI_TRY(gsettings_has_schema(access, schema.schema, key)))
        return {};
    TAMSI_TRY_VOID(gsettings_put(access, schema.schema, key, wanted));
    // Noted once the write has succeeded, so that a failed one is not reported as a change. Any
    // key other than the theme's is noted as the size.
    note_written(written, cursor_target(schema.place), key == GNOME_KEY[1] ? CursorKey::Theme : CursorKey::Size);
    return {};
}

namespace {

// `text` as a GVariant string, the form gsettings reads and prints.
std::string gvariant_string(std::string const& text)
{
    // Escapes the two characters that would end or bend the quoted form: it's becomes 'it\'s', and
    // a\b becomes 'a\\b'. Other bytes, UTF-8 included, pass unchanged.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// The way back from gvariant_string, for either kind of quote: 'it\'s' gives it's. Text that is
// not held in a matching pair of quotes is returned as it is.
std::string unquoted_gvariant(std::string_view text)
{
    if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') || text.back() != text.front())
        return std::string(text);
    std::string plain;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        // Skips the backslash and takes the character after it as it stands. The bound keeps the
        // closing quote out: a backslash right before it is taken as text.
        if (text[i] == '\\' && i + 2 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

}

bool written_by_this_program(std::optional<std::string> const& index)
{
    // The key's presence decides, whatever pack it names. An absent index counts as not written by
    // this program.
    return index && ini_value(*index, "Icon Theme", GENERATED_THEME_KEY);
}

Result<DesktopFolders> desktop_folders(Desktop const& desktop)
{
    auto home = desktop.environment_variable("HOME");
    // The other folders have fallbacks, partly built on this one, so without an absolute HOME
    // there is nothing to go on.
    if (!home || !home->starts_with('/'))
        return failure("HOME does not name an absolute folder");
    DesktopFolders folders;
    folders.home = path_from_utf8(*home);
    // A relative or empty value is treated like an unset one and gives the fallback.
    auto from_variable = [&](char const* name, std::filesystem::path fallback) {
        auto value = desktop.environment_variable(name);
        return value && value->starts_with('/') ? path_from_utf8(*value) : fallback;
    };
    folders.data_home = from_variable("XDG_DATA_HOME", folders.home / ".local" / "share");
    folders.config_home = from_variable("XDG_CONFIG_HOME", folders.home / ".config");
    // Points at the literal or, further down, into `configured`, which therefore has to outlive
    // the loop.
    std::string_view dirs = "/usr/local/share:/usr/share";
    auto configured = desktop.environment_variable("XDG_DATA_DIRS");
    if (configured && !configured->empty())
        dirs = *configured;
    // "/opt/share:rel::/usr/share" gives /opt/share and /usr/share: the relative entry and the
    // empty one are dropped, and the order stays.
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        auto dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view {} : dirs.substr(colon + 1);
        // The base directory rules ignore relative folders.
        if (dir.starts_with('/'))
            folders.data_dirs.push_back(path_from_utf8(dir));
    }
    return folders;
}

// SettingsFileKind::Link stands for more than a link here. It is the answer for whatever must be
// left alone: a link, a file in a linked folder, something that is no regular file, or a file that
// could not be read.
SettingsFile read_settings_file(FileReader const& files, std::filesystem::path const& path)
{
    // Looks at the folder directly above, not at those higher up. A linked configuration folder
    // would carry a write to wherever it leads.
    if (files.file_kind(path.parent_path(), LinkHandling::DoNotFollow) == FileKind::Link)
        return { SettingsFileKind::Link, {} };
    auto kind = files.file_kind(path, LinkHandling::DoNotFollow);
    // Nothing at the path: the default SettingsFile, of kind None, tells a caller that the file
    // may be created.
    if (!kind)
        return {};
    if (*kind != FileKind::RegularFile)
        return { SettingsFileKind::Link, {} };
    auto bytes = files.read_file(path, MAX_SETTINGS_FILE_BYTES);
    // A file that cannot be read is left to the user, as a link is; the other settings go on.
    if (!bytes)
        return { SettingsFileKind::Link, {} };
    return { SettingsFileKind::File, std::move(*bytes) };
}

std::vector<std::filesystem::path> DesktopFolders::theme_search_folders() const
{
    // The user's folders come before the system's, so a theme of the user's is found before one of
    // the same name in a data folder. Folders are listed whether or not they exist.
    std::vector<std::filesystem::path> search { themes(), legacy_themes() };
    for (auto const& dir : data_dirs)
        search.push_back(dir / "icons");
    return search;
}

Result<void> check_inside_user_folders(FileReader const& files, DesktopFolders const& folders, std::filesystem::path const& path)
{
    // The nearest folder above `path` that exists, with its links followed: where a write would land.
    auto existing = path.parent_path();
    // With ~/.icons not there yet, ~/.icons/default is judged by the home folder. The root has no
    // relative path, which ends the climb there.
    while (!files.file_kind(existing, LinkHandling::Follow) && existing.has_relative_path())
        existing = existing.parent_path();
    auto resolved = files.canonical_path(existing);
    if (!resolved)
        return failure(fmt::format("{} is unavailable: {}", utf8_from_path(existing), resolved.error()));
    // Both sides are compared as canonical paths, since the home folder may itself be reached
    // through a link: with /home/u leading to /data/u, a folder resolves to /data/u/.icons and
    // would not lie under /home/u as written. The data folder is allowed by itself because
    // XDG_DATA_HOME may point outside the home folder. One that cannot be resolved is passed over.
    for (auto const& allowed : { folders.home, folders.data_home }) {
        if (auto canonical = files.canonical_path(allowed); canonical && path_lies_under(resolved->path, canonical->path))
            return {};
    }
    return failure(fmt::format("{} leads outside the home folder", utf8_from_path(existing)));
}

namespace {

Result<DefaultTheme> read_default_theme(SettingsAccess const& access, DesktopFolders const& folders)
{
    ThemeFiles files(access.files);
    DefaultTheme theme;
    // Not followed, so that a link to a folder is told from a folder. The two are put back in
    // different ways, and an index must not be read or written through the link.
    auto kind = access.files.file_kind(folders.default_folder(), LinkHandling::DoNotFollow);
    if (!kind)
        return theme;
    if (*kind == FileKind::Link) {
        auto target = access.files.read_symlink(folders.default_folder());
        if (!target)
            return failure(fmt::format("Could not read the link {}: {}", utf8_from_path(folders.default_folder()), target.error()));
        theme.kind = DefaultTheme::Kind::Link;
        // The link's text as stored, not resolved, so that a relative link can be made again as a
        // relative one.
        theme.link_target = utf8_from_path(*target);
        return theme;
    }
    if (*kind != FileKind::Directory)
        return failure(fmt::format("{} is neither a folder nor a link", utf8_from_path(folders.default_folder())));
    theme.kind = DefaultTheme::Kind::Folder;
    // A folder without an index.theme is a state of its own: Folder with an absent index.
    theme.index = TAMSI_TRY(files.read_if_present(folders.default_index()));
    return theme;
}

// Removes the default-theme index if this program wrote it, then the folder if nothing else is in
// it. True when no folder is left.
Result<bool> remove_own_default_index(SettingsAccess const& access, DesktopFolders const& folders)
{
    ThemeFiles files(access.files);
    if (written_by_this_program(TAMSI_TRY(files.read_if_present(folders.default_index()))))
        TAMSI_TRY_VOID(access.files.remove_file(folders.default_index()));
    // Listed after the removal, so that this program's index no longer counts. An index of the
    // user's or any other file keeps the folder.
    if (!files.names_in(folders.default_folder()).empty())
        return false;
    TAMSI_TRY_VOID(access.files.remove_file(folders.default_folder()));
    return true;
}

// Moves ~/.icons/default from `current` to `wanted`. `current` must be the state on the disk at
// this moment, because it decides what is removed; write_default_theme reads it just before.
Result<void> change_default_theme(SettingsAccess const& access, DesktopFolders const& folders, DefaultTheme const& current, DefaultTheme const& wanted)
{
    ThemeFiles files(access.files);
    auto folder = folders.default_folder();
    // Comes before every removal and write below, so that a refused folder is left untouched.
    TAMSI_TRY_VOID(check_inside_user_folders(access.files, folders, folder));
    switch (wanted.kind) {
    case DefaultTheme::Kind::None:
        // Whether the folder itself went doesn't matter here: one that stays holds files of the
        // user's.
        if (current.kind == DefaultTheme::Kind::Folder)
            TAMSI_TRY_VOID(remove_own_default_index(access, folders));
        return {};
    case DefaultTheme::Kind::Folder:
        // A link there is the user's, recorded before it is put aside; it is removed, never followed.
        if (current.kind == DefaultTheme::Kind::Link)
            TAMSI_TRY_VOID(access.files.remove_file(folder));
        // Must come after the link's removal, or the index would be written into the folder that
        // the link leads to.
        TAMSI_TRY_VOID(files.create_folders(folder));
        if (wanted.index)
            return files.write_atomically(folders.default_index(), *wanted.index);
        // The wanted folder has no index, so one that carries this program's key is removed. An
        // index of the user's stays.
        if (current.kind == DefaultTheme::Kind::Folder && written_by_this_program(current.index))
            return access.files.remove_file(folders.default_index());
        return {};
    case DefaultTheme::Kind::Link:
        // A link can't take the place of a folder that still holds something, so this fails rather
        // than delete files this program didn't write.
        if (current.kind == DefaultTheme::Kind::Folder && !TAMSI_TRY(remove_own_default_index(access, folders)))
            return failure(fmt::format("{} holds other files than this program's", utf8_from_path(folder)));
        // A symbolic link cannot be created over an existing name, so the old one goes first.
        if (current.kind == DefaultTheme::Kind::Link)
            TAMSI_TRY_VOID(access.files.remove_file(folder));
        // Only the folder above is made; `folder` itself has to stay free for the link.
        TAMSI_TRY_VOID(files.create_folders(folders.legacy_themes()));
        return access.files.create_symlink(path_from_utf8(wanted.link_target), folder);
    }
    return {};
}

// True when ~/.icons/default was changed.
Result<bool> write_default_theme(SettingsAccess const& access, DesktopFolders const& folders, DefaultTheme const& wanted)
{
    auto current = TAMSI_TRY(read_default_theme(access, folders));
    // Compares the index byte for byte and the link by its text, so the same theme with another
    // pack id is a change, while a second write of the same settings is none.
    if (current == wanted)
        return false;
    TAMSI_TRY_VOID(change_default_theme(access, folders, current, wanted));
    return true;
}

}

Result<CursorSettings> read_cursor_settings(SettingsAccess const& access, DesktopFolders const& folders)
{
    ThemeFiles files(access.files);
    CursorSettings settings;
    settings.default_theme = TAMSI_TRY(read_default_theme(access, folders));
    // One read both asks whether the GNOME schema is installed and gives the value.
    settings.gnome = TAMSI_TRY(gsettings_get(access, GNOME_KEY[0], GNOME_KEY[1]));
    // Without the tool `xfce` stays absent, which reads the same as a property never set.
    if (auto xfconf = find_program(access.desktop, access.files, XFCONF_QUERY)) {
        // A property never set is XFCE's default, which xfconf-query reports as an error of its own.
        auto run = run_desktop_program(access, *xfconf, xfconf_arguments({}));
        // The one failure that is no error, and it leaves `xfce` absent. Any other goes through
        // tool_output and ends the read. The output is trimmed because the tool ends it with a
        // line break, which would become part of the name.
        if (!exited_saying(run, NO_XFCE_PROPERTY))
            settings.xfce = std::string(trim_white_space(TAMSI_TRY(tool_output(XFCONF_QUERY, std::move(run)))));
    }
    // Plasma's value comes from its file and not from a tool. A file of kind Link leaves both
    // `kde` and `kde_file` absent, so write_plasma_theme later puts nothing back into it.
    auto kde_config = read_settings_file(access.files, folders.config_home / PLASMA_SETTINGS_FILE);
    if (kde_config.kind == SettingsFileKind::File) {
        settings.kde = ini_value(kde_config.bytes, PLASMA_GROUP, PLASMA_THEME_KEY);
        settings.kde_file = record_ini_key(kde_config.kind, kde_config.bytes, PLASMA_GROUP, PLASMA_THEME_KEY);
    } else if (kde_config.kind == SettingsFileKind::None) {
        // That there was no file is recorded as well: restore_plasma_file then removes the file
        // Plasma's tool creates, if nothing else is left in it.
        settings.kde_file = record_ini_key(kde_config.kind, "", PLASMA_GROUP, PLASMA_THEME_KEY);
    }
    settings.files = read_settings_files(access.files, folders, CursorKey::Theme);
    settings.schemas = TAMSI_TRY(read_schema_values(access, GNOME_KEY[1]));
    return settings;
}

namespace {

// The index.theme that makes the default theme inherit `theme`.
std::string default_index_text(std::string const& theme, std::string const& pack_id)
{
    // The last line holds the key by which written_by_this_program knows the file again. A line
    // break in `pack_id` would start a further line, so single_line turns "a\nb" into "a b".
    return fmt::format("[Icon Theme]\nName=Default\nComment=Cursor theme chosen with Tamsi Cursors\nInherits={}\n{}={}\n", theme, GENERATED_THEME_KEY, single_line(pack_id));
}

}

// Fills in every desktop, installed or not; the writers pass over those that are not there.
// `kde_file` stays absent, so that the lines Plasma's tool writes are kept.
CursorSettings settings_for_theme(std::string const& theme, std::string const& pack_id)
{
    CursorSettings settings;
    settings.default_theme = { DefaultTheme::Kind::Folder, default_index_text(theme, pack_id), {} };
    // gsettings takes the name in its quoted form, while the XFCE and Plasma tools take it plain.
    settings.gnome = gvariant_string(theme);
    settings.xfce = theme;
    settings.kde = theme;
    settings.files.value = theme;
    for (auto const& schema : DESKTOP_SCHEMAS)
        settings.schemas.emplace(schema.name, gvariant_string(theme));
    return settings;
}

namespace {

// Puts the cursorTheme lines of kcminputrc back as recorded, once Plasma's tool has rewritten them.
Result<void> restore_plasma_file(SettingsAccess const& access, DesktopFolders const& folders, IniKeyRecord const& record)
{
    auto path = folders.config_home / PLASMA_SETTINGS_FILE;
    auto file = read_settings_file(access.files, path);
    // A file recorded as Link was not this program's to change. One that is now missing or has
    // become a link is left alone too.
    if (record.kind == SettingsFileKind::Link || file.kind != SettingsFileKind::File)
        return {};
    auto restored = restored_ini_key(file.bytes, PLASMA_GROUP, PLASMA_THEME_KEY, record);
    // A file that was not there before is gone again once nothing else is in it.
    if (record.kind == SettingsFileKind::None && restored.empty())
        return access.files.remove_file(path);
    // Nothing differs, so the file isn't replaced for no reason.
    if (restored == file.bytes)
        return {};
    return ThemeFiles(access.files).write_atomically(path, restored);
}

}

Result<void> write_default_theme_place(CursorTarget const& target, ThemeWrite const& write)
{
    // `write.current` plays no part here: the folder is read again, and that answer decides
    // whether anything is written and noted.
    auto written = write_default_theme(write.access, write.folders, write.settings.default_theme);
    if (!written)
        return failure("Could not write the default cursor theme: " + written.error());
    if (*written)
        note_written(write.written, target, CursorKey::Theme);
    return {};
}

Result<void> write_gnome_theme(CursorTarget const& target, ThemeWrite const& write)
{
    // A system without the schema succeeds with nothing written. Without `current` the value is
    // written even if it is already in place.
    if (!TAMSI_TRY(gsettings_has_schema(write.access, GNOME_KEY[0], GNOME_KEY[1])) || (write.current && write.current->gnome == write.settings.gnome))
        return {};
    // An absent value resets the key to its default.
    TAMSI_TRY_VOID(gsettings_put(write.access, GNOME_KEY[0], GNOME_KEY[1], write.settings.gnome));
    note_written(write.written, target, CursorKey::Theme);
    return {};
}

Result<void> write_xfce_theme(CursorTarget const& target, ThemeWrite const& write)
{
    auto xfconf = find_program(write.access.desktop, write.access.files, XFCONF_QUERY);
    if (!xfconf || (write.current && write.current->xfce == write.settings.xfce))
        return {};
    auto const& xfce = write.settings.xfce;
    // -n creates the property where it was never set, for which the tool needs the type given with
    // -t. An absent value is reset with -r.
    TAMSI_TRY(run_desktop_tool(write.access, *xfconf, xfce ? xfconf_arguments({ "-n", "-t", "string", "-s", *xfce }) : xfconf_arguments({ "-r" })));
    note_written(write.written, target, CursorKey::Theme);
    return {};
}

Result<void> write_plasma_theme(CursorTarget const& target, ThemeWrite const& write)
{
    // Holds the first failure, so that with WriteMode::BestEffort kcminputrc is still put back
    // after the tool has failed. With Strict the tool's failure is returned at once.
    Result<void> told;
    // Plasma keeps no "unset" state that its tool can restore: its own default theme stands for it.
    auto plasma = find_program(write.access.desktop, write.access.files, PLASMA_APPLY_CURSOR_THEME);
    if (plasma && !(write.current && write.current->kde == write.settings.kde)) {
        auto run = run_desktop_tool(write.access, *plasma, { write.settings.kde.value_or(PLASMA_DEFAULT_THEME) });
        if (!run)
            told = failure(std::move(run.error()));
        if (!told && write.mode == WriteMode::Strict)
            return told;
        if (told)
            note_written(write.written, target, CursorKey::Theme);
    }
    // The tool writes its value into kcminputrc: a file recorded before goes back line for line.
    if (write.settings.kde_file) {
        auto restored = restore_plasma_file(write.access, write.folders, *write.settings.kde_file);
        // Reported only where the tool did not fail before; otherwise the tool's error stays the
        // one returned.
        if (!restored && told)
            told = failure(fmt::format("Could not write {}: {}", utf8_from_path(write.folders.config_home / PLASMA_SETTINGS_FILE), restored.error()));
    }
    return told;
}

Result<void> write_schema_theme(CursorTarget const& target, ThemeWrite const& write)
{
    // A null pointer says that the current values are not known, so each is written. An empty map
    // would say that no schema has a value, and absent ones would be skipped. `target.schema` must
    // be set.
    return write_schema_value_of(write.access, *target.schema, GNOME_KEY[1], write.settings.schemas, write.current ? &write.current->schemas : nullptr, write.written);
}

Result<void> write_settings_file_theme(CursorTarget const& target, ThemeWrite const& write)
{
    // `target.file` must be set. The current settings are not handed on.
    return write_settings_file(write.access, write.folders, *target.file, CursorKey::Theme, write.settings.files, write.written);
}

Result<void> write_cursor_settings(SettingsAccess const& access, DesktopFolders const& folders, CursorSettings const& settings, WriteMode mode,
    CursorSettings const* current, WrittenPlaces* written)
{
    // The member pointer selects the theme writer of each target. ThemeWrite is filled by
    // position, with `current` before `mode`, unlike the parameters of this function.
    return write_cursor_targets(&CursorTarget::write_theme, ThemeWrite { access, folders, settings, current, mode, written });
}

namespace {

// The cursor settings backup as its file holds it. Every member may be absent: a backup written
// before the kind of ~/.icons/default, the files, the schemas or the theme names were kept reads
// as a folder when it holds an index (else as nothing), with none of the rest.
struct ThemeBackupJson {
    // write_cursor_theme_backup_json fills this struct by position, so a member added or moved
    // here has to be added or moved there as well.
    std::optional<std::string> default_index;
    // Has three states: absent means an older backup, in which the presence of an index decides.
    std::optional<bool> default_folder;
    std::optional<std::string> default_link;
    std::optional<std::string> gnome;
    std::optional<std::string> xfce;
    std::optional<std::string> kde;
    std::optional<IniKeyJson> kde_file;
    std::map<std::string, IniKeyJson> files;
    std::map<std::string, std::string> schemas;
    // Where a backup doesn't say, ~/.icons counts as having been there before, so it is not taken
    // for a folder this program made.
    bool icons_folder { true };
    std::vector<std::string> themes;
};

}

// Has to stand before the first use of JsonRecord with this type, which the two functions below
// make.
template <>
struct JsonRecord<ThemeBackupJson> {
    static constexpr std::string_view EXPECTED = "struct CursorThemeBackup";
    // The names are the format of backups already on disk. Since every field is optional, a
    // renamed one would not fail to read: its value would silently be absent and the setting
    // reset.
    static constexpr std::tuple FIELDS {
        json_field("defaultIndex", &ThemeBackupJson::default_index, Presence::Optional),
        json_field("defaultFolder", &ThemeBackupJson::default_folder, Presence::Optional),
        json_field("defaultLink", &ThemeBackupJson::default_link, Presence::Optional),
        json_field("gnome", &ThemeBackupJson::gnome, Presence::Optional),
        json_field("xfce", &ThemeBackupJson::xfce, Presence::Optional),
        json_field("kde", &ThemeBackupJson::kde, Presence::Optional),
        json_field("kdeFile", &ThemeBackupJson::kde_file, Presence::Optional),
        json_field("files", &ThemeBackupJson::files, Presence::Optional),
        json_field("schemas", &ThemeBackupJson::schemas, Presence::Optional),
        json_field("iconsFolder", &ThemeBackupJson::icons_folder, Presence::Optional),
        json_field("themes", &ThemeBackupJson::themes, Presence::Optional),
    };
};

std::string write_cursor_theme_backup_json(CursorThemeBackup const& backup)
{
    auto const& settings = backup.settings;
    auto const& default_theme = settings.default_theme;
    // The kind is spread over three fields. A folder without an index gives defaultFolder true and
    // no defaultIndex, which tells it from nothing at all, where defaultFolder is false. A link
    // gives false and its text in defaultLink.
    ThemeBackupJson json {
        default_theme.kind == DefaultTheme::Kind::Folder ? default_theme.index : std::nullopt,
        default_theme.kind == DefaultTheme::Kind::Folder,
        default_theme.kind == DefaultTheme::Kind::Link ? std::optional(default_theme.link_target) : std::nullopt,
        settings.gnome,
        settings.xfce,
        settings.kde,
        settings.kde_file ? std::optional(ini_key_json(*settings.kde_file)) : std::nullopt,
        files_json(settings.files),
        settings.schemas,
        backup.icons_folder,
        backup.themes,
    };
    return backup_text(json);
}

Result<CursorThemeBackup> read_cursor_theme_backup_json(std::string_view text)
{
    auto json = parse_json_record<ThemeBackupJson>(std::string(text));
    if (!json)
        return failure("the cursor settings backup: " + json.error());
    CursorThemeBackup backup;
    auto& settings = backup.settings;
    // A link comes first. Otherwise defaultFolder decides, or the index where it is absent: a
    // defaultIndex alone reads as a folder, an empty object as nothing, and defaultFolder false as
    // nothing even beside an index.
    if (json->default_link)
        settings.default_theme = { DefaultTheme::Kind::Link, std::nullopt, *json->default_link };
    else if (json->default_folder.value_or(json->default_index.has_value()))
        settings.default_theme = { DefaultTheme::Kind::Folder, json->default_index, {} };
    settings.gnome = std::move(json->gnome);
    settings.xfce = std::move(json->xfce);
    settings.kde = std::move(json->kde);
    if (json->kde_file) {
        auto record = ini_key_from_json(*json->kde_file);
        // A damaged record makes the whole backup fail, rather than be restored without Plasma's
        // lines.
        if (!record)
            return failure("the cursor settings backup's kdeFile: " + record.error());
        settings.kde_file = std::move(*record);
    }
    settings.files = TAMSI_TRY(files_from_json(json->files, "cursor settings backup"));
    settings.schemas = std::move(json->schemas);
    backup.icons_folder = json->icons_folder;
    backup.themes = std::move(json->themes);
    return backup;
}

std::string single_line(std::string_view text)
{
    std::string line(text);
    for (char& c : line) {
        // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61, below 0x20, and
        // be replaced. Each byte gives one byte, so the length stays the same.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return line;
}

bool is_users_default_theme(DefaultTheme const& theme)
{
    // A folder without an index names no theme and so doesn't count as the user's choice.
    return theme.kind == DefaultTheme::Kind::Link || (theme.kind == DefaultTheme::Kind::Folder && theme.index && !written_by_this_program(theme.index));
}

// `generated_prefix` must not be empty: every name starts with an empty prefix, and all values
// would be dropped.
CursorSettings without_generated_themes(CursorSettings settings, std::string_view generated_prefix)
{
    auto generated = [&](std::optional<std::string> const& name) { return name && name->starts_with(generated_prefix); };
    // Judged by the key in the index and not by the prefix, so an index of the user's stays even
    // if it inherits a generated theme.
    if (settings.default_theme.kind == DefaultTheme::Kind::Folder && written_by_this_program(settings.default_theme.index))
        settings.default_theme = {};
    // Unquoted first, because the stored text starts with a quote and would never match the
    // prefix.
    if (settings.gnome && unquoted_gvariant(*settings.gnome).starts_with(generated_prefix))
        settings.gnome.reset();
    if (generated(settings.xfce))
        settings.xfce.reset();
    if (generated(settings.kde)) {
        settings.kde.reset();
        // Its line in kcminputrc goes with it; the group stays.
        if (settings.kde_file)
            settings.kde_file = IniKeyRecord { settings.kde_file->kind, {}, true, true };
    }
    std::erase_if(settings.schemas, [&](auto const& entry) { return unquoted_gvariant(entry.second).starts_with(generated_prefix); });
    for (auto& [name, record] : settings.files.records) {
        auto generated_line = [&](std::string const& line) {
            // Takes what follows the equals sign. Without one, find gives npos, and npos + 1 wraps
            // to 0, so the whole line is looked at. A value "Name" in quotes loses its opening
            // quote below; the closing one doesn't matter to starts_with.
            auto value = trim_white_space(std::string_view(line).substr(line.find('=') + 1));
            // GTK 2's resource files quote the name.
            if (value.starts_with('"'))
                value.remove_prefix(1);
            return value.starts_with(generated_prefix);
        };
        // One generated line clears all the recorded lines of that file, so the key is taken out
        // rather than put back in part.
        if (std::ranges::any_of(record.lines, generated_line))
            record = IniKeyRecord { record.kind, {}, true, true };
    }
    return settings;
}

namespace {

// A theme's name as the desktops' tools take it: one line of text, not too long to be a folder's.
bool is_theme_name(std::string_view name)
{
    // The limit is in bytes, the usual longest name of a folder. Comparing with single_line's
    // result refuses control characters, a line break among them.
    return !name.empty() && name.size() <= 255 && single_line(name) == name && is_valid_utf8(name);
}

// A GVariant string as gsettings prints it: quoted, and nothing but escaped quotes inside.
bool is_gvariant_string(std::string_view text)
{
    if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') || text.back() != text.front())
        return false;
    // Steps over each escaped character. An unescaped quote of the outer kind would end the string
    // early, so 'a'b' is refused, while "it's" passes because its outer quotes are double.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == text.front())
            return false;
    }
    return is_theme_name(unquoted_gvariant(text));
}

}

void drop_unset_schema_values(SettingsAccess const& access, std::string_view key, std::map<std::string, std::string>& values)
{
    for (auto const& schema : DESKTOP_SCHEMAS) {
        // Looks for the entry first, so that the store is asked only about schemas that have a
        // value to drop.
        if (values.contains(std::string(schema.name)) && gsettings_key_unset(access, schema.schema, key))
            values.erase(std::string(schema.name));
    }
}

CursorSettings without_unset_values(SettingsAccess const& access, CursorSettings settings)
{
    // gsettings prints the default for a key never set, so the value alone can't tell a choice
    // from a default; the store has to be asked.
    if (settings.gnome && gsettings_key_unset(access, GNOME_KEY[0], GNOME_KEY[1]))
        settings.gnome.reset();
    drop_unset_schema_values(access, GNOME_KEY[1], settings.schemas);
    return settings;
}

CursorSettings checked_cursor_settings(CursorSettings settings)
{
    // gsettings has to take this text again as it is, so its quoted form is checked, not just the
    // name within.
    if (settings.gnome && !is_gvariant_string(*settings.gnome))
        settings.gnome.reset();
    std::erase_if(settings.schemas, [](auto const& entry) { return !is_gvariant_string(entry.second); });
    // XFCE's and Plasma's values are plain names and share one check. The pointers let the loop
    // reset the members themselves.
    for (auto* value : { &settings.xfce, &settings.kde }) {
        if (*value && !is_theme_name(**value))
            value->reset();
    }
    return settings;
}

std::optional<std::string> active_theme(CursorSettings const& settings)
{
    // Wins over the others wherever the GNOME schema gave a value. The values in `schemas` and
    // `files` are not consulted.
    if (settings.gnome)
        return unquoted_gvariant(*settings.gnome);
    for (auto const* value : { &settings.xfce, &settings.kde }) {
        if (*value)
            return **value;
    }
    auto const& default_theme = settings.default_theme;
    if (default_theme.kind == DefaultTheme::Kind::Link) {
        // The folder the link leads to, written with or without a separator at its end.
        auto target = path_from_utf8(default_theme.link_target).lexically_normal();
        // "../themes/Name/" keeps its trailing separator when normalised and then has an empty
        // file name, so the name is taken from its parent path; "../themes/Name" gives Name
        // directly.
        return utf8_from_path(target.has_filename() ? target.filename() : target.parent_path().filename());
    }
    // The desktops' values are all absent at this point, so the list holds at most the name that
    // the default index inherits. An index without Inherits leaves it empty and the answer absent.
    auto names = named_themes(settings);
    if (default_theme.index && !names.empty())
        return names.front();
    return std::nullopt;
}

// The default theme's name comes first, which active_theme relies on. Names found in several
// places are listed once for each, and the target of a link is not among them.
std::vector<std::string> named_themes(CursorSettings const& settings)
{
    std::vector<std::string> names;
    // "First, Second" gives First: the text is cut at the first comma or semicolon and trimmed.
    // Without either, the whole value is taken.
    if (settings.default_theme.index) {
        // Xcursor follows the first name of the list.
        if (auto inherits = ini_value(*settings.default_theme.index, "Icon Theme", "Inherits"))
            names.push_back(std::string(trim_white_space(inherits->substr(0, inherits->find_first_of(",;")))));
    }
    if (settings.gnome)
        names.push_back(unquoted_gvariant(*settings.gnome));
    if (settings.xfce)
        names.push_back(*settings.xfce);
    if (settings.kde)
        names.push_back(*settings.kde);
    return names;
}

}
