#pragma once

#include "ini_file.hpp"
#include "settings_files_state.hpp"
#include "platform.hpp"
#include "scheme/change_report.hpp"

#include <array>
#include <chrono>
#include <map>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamsi {

// What the desktop's cursor settings are read and written through: ~/.icons/default and the theme
// folders, each desktop's settings tool, and the environment that locates both.
struct SettingsAccess {
    FileSystem const& files;
    Programs const& programs;
    Desktop const& desktop;
};

// How long one desktop tool may take before it is ended.
inline constexpr std::chrono::seconds DESKTOP_TOOL_TIME_LIMIT { 30 };

// The key that marks an index.theme as written by this program: every theme it generates and
// the user's default-theme index while it points at one.
inline constexpr char const GENERATED_THEME_KEY[] = "X-Tamsi-Cursors-Pack";

// The desktops' settings tools, by the names they are installed under.
inline constexpr char const XFCONF_QUERY[] = "xfconf-query";
inline constexpr char const PLASMA_APPLY_CURSOR_THEME[] = "plasma-apply-cursortheme";
// Plasma's file of mouse settings, in the configuration folder, and its cursor group and keys.
inline constexpr char const PLASMA_SETTINGS_FILE[] = "kcminputrc";
inline constexpr char const PLASMA_GROUP[] = "Mouse";
inline constexpr char const PLASMA_THEME_KEY[] = "cursorTheme";
inline constexpr char const PLASMA_SIZE_KEY[] = "cursorSize";
// What xfconf-query says of a property never set, which is XFCE's default.
inline constexpr char const NO_XFCE_PROPERTY[] = "does not exist";

// The standard output of one run of a desktop tool; a tool that could not start, ran too long or
// exited with another code than 0 fails with a text that names it.
Result<std::string> tool_output(std::string_view name, Result<ProgramRun> run);
enum class WriteMode {
    // The first failure ends the write and is returned.
    Strict,
    // Every step is tried; for putting things back after a failure, whose own error is the one shown.
    BestEffort,
};

// The places a write reached, each once, in the order first written: what a change reports.
struct WrittenPlaces {
    std::vector<ChangedPlace> places;

    void add(std::string_view place, TakesEffect takes_effect);
};
// True once `done` has succeeded: a write that changed its place.
inline Result<bool> changed_when_done(Result<void> done)
{
    if (!done)
        return failure(std::move(done.error()));
    return true;
}
// Adds to `written` where there is one.
void note_written(WrittenPlaces* written, std::string_view place, TakesEffect takes_effect);

// The GSettings schemas of the desktops of GNOME's family that keep a cursor of their own, each
// read and written only while its desktop runs (XDG_CURRENT_DESKTOP names it) and its schema is
// installed. Their keys are GNOME's: cursor-theme, cursor-size.
struct DesktopSchema {
    std::string_view name;
    std::string_view schema;
    std::string_view desktop;
    // The desktop's name in reports.
    std::string_view place;
};
inline constexpr std::array<DesktopSchema, 2> DESKTOP_SCHEMAS { {
    { "cinnamon", "org.cinnamon.desktop.interface", "X-Cinnamon", "Cinnamon" },
    { "mate", "org.mate.peripherals-mouse", "MATE", "MATE" },
} };
bool desktop_running(Desktop const& desktop, std::string_view name);
// The key's value as gsettings prints it; nothing where the desktop does not run, gsettings is not
// installed or the schema is not.
Result<std::optional<std::string>> read_schema_value(SettingsAccess const& access, DesktopSchema const& schema, std::string_view key);
// Sets the key, or resets it where `value` is absent, where the desktop runs and its schema is installed.
Result<void> write_schema_value(SettingsAccess const& access, DesktopSchema const& schema, std::string_view key, std::optional<std::string> const& value);
// Each running desktop's value of `key`, by the schema's name.
Result<std::map<std::string, std::string>> read_schema_values(SettingsAccess const& access, std::string_view key);
// Puts the schema's value of `values` in place where its desktop runs (reset where `values` has
// none); with `current`, a value already as asked is not written again.
Result<void> write_schema_value_of(SettingsAccess const& access, DesktopSchema const& schema, std::string_view key,
    std::map<std::string, std::string> const& values, std::map<std::string, std::string> const* current, WrittenPlaces* written = nullptr);

// One run of a desktop tool, within DESKTOP_TOOL_TIME_LIMIT.
Result<ProgramRun> run_desktop_program(SettingsAccess const& access, std::filesystem::path const& program, std::vector<std::string> const& arguments);
// One run of a desktop tool, as tool_output gives it.
Result<std::string> run_desktop_tool(SettingsAccess const& access, std::filesystem::path const& program, std::vector<std::string> const& arguments);
// A tool that ran to its end, exited with 1 and said `words` on its standard error: how the tools
// say that a setting or a schema is not there, which is no failure.
bool exited_saying(Result<ProgramRun> const& run, std::string_view words);
// The user's folders, by the XDG base directory rules.
struct DesktopFolders {
    std::filesystem::path home;
    // $XDG_DATA_HOME, else ~/.local/share.
    std::filesystem::path data_home;
    // $XDG_CONFIG_HOME, else ~/.config.
    std::filesystem::path config_home;
    // $XDG_DATA_DIRS (its absolute folders), else /usr/local/share and /usr/share: where the
    // system's themes lie, under icons/.
    std::vector<std::filesystem::path> data_dirs;

    // Where generated themes live.
    std::filesystem::path themes() const { return data_home / "icons"; }
    // The folder that every Xcursor version searches; newer ones search themes() too.
    std::filesystem::path legacy_themes() const { return home / ".icons"; }
    // The theme Xcursor uses when nothing else names one.
    std::filesystem::path default_folder() const { return legacy_themes() / "default"; }
    std::filesystem::path default_index() const { return default_folder() / "index.theme"; }
    // Every folder that holds cursor themes, in the order Xcursor searches them.
    std::vector<std::filesystem::path> theme_search_folders() const;
};

// The error is a short reason.
Result<DesktopFolders> desktop_folders(Desktop const& desktop);

// A settings file of the user's as this program may use it: its kind (see SettingsFileKind) and,
// for a file, its bytes.
struct SettingsFile {
    SettingsFileKind kind { SettingsFileKind::None };
    std::string bytes;
};
SettingsFile read_settings_file(FileReader const& files, std::filesystem::path const& path);

// What ~/.icons/default is: nothing, a folder (with or without an index.theme), or a symbolic link,
// which is kept as a link and never followed.
struct DefaultTheme {
    enum class Kind { None, Folder, Link };
    Kind kind { Kind::None };
    // For a folder: its index.theme's bytes, when it has one.
    std::optional<std::string> index;
    // For a link: its content, as stored.
    std::string link_target;

    bool operator==(DefaultTheme const&) const = default;
};

// The cursor-theme settings of the desktops this program sets. A desktop value that is absent is
// the desktop's default (never set), or its tool is not installed.
struct CursorSettings {
    DefaultTheme default_theme;
    // GNOME and its family (org.gnome.desktop.interface cursor-theme), as gsettings prints it.
    std::optional<std::string> gnome;
    // XFCE (xsettings /Gtk/CursorThemeName).
    std::optional<std::string> xfce;
    // KDE Plasma ([Mouse] cursorTheme in kcminputrc).
    std::optional<std::string> kde;
    // The cursorTheme lines of kcminputrc as they were read, which Plasma's tool rewrites: put back
    // after the tool has run. Nothing in the settings this program asks for.
    std::optional<IniKeyRecord> kde_file;
    // The cursor theme lines of the toolkits' and compositors' files (settings_files.hpp).
    SettingsFilesState files;
    // Cinnamon's and MATE's cursor-theme, as gsettings prints it, by DESKTOP_SCHEMAS' names.
    std::map<std::string, std::string> schemas;

    bool operator==(CursorSettings const&) const = default;
};

// `values` (by the schema's name) without those of the keys the store says were never set, so that
// restore resets them rather than writing today's default.
void drop_unset_schema_values(SettingsAccess const& access, std::string_view key, std::map<std::string, std::string>& values);

// The current settings, read with each desktop's tool where it is installed. A tool that is
// installed but fails, is killed or runs too long is an error, never taken for an absent desktop.
Result<CursorSettings> read_cursor_settings(SettingsAccess const& access, DesktopFolders const& folders);

// `settings` with every value that cannot be put back as it was (a tool's output that is no value
// it takes) dropped, so that it is reset to the desktop's default instead.
CursorSettings checked_cursor_settings(CursorSettings settings);
// `settings` with GNOME's value dropped where it was never set, so that restore resets it rather
// than pinning the default of today.
CursorSettings without_unset_values(SettingsAccess const& access, CursorSettings settings);

// The settings that make `theme`, generated from the pack `pack_id`, the cursor theme of the
// default theme and of every desktop.
CursorSettings settings_for_theme(std::string const& theme, std::string const& pack_id);

// Puts `settings` in place: ~/.icons/default as described (a link or a folder of the user's is
// put aside only when `settings` asks for something else, and only the index this program wrote,
// and a folder that holds nothing else, is removed), and each installed desktop tool's value
// (set, or reset where the value is absent). Nothing is written through a link, and a folder
// that would lie outside the home folder and $XDG_DATA_HOME is refused. With `current`, the settings
// as they are, a value that is already as asked is not written again.
// The places written are added to `written`.
Result<void> write_cursor_settings(SettingsAccess const& access, DesktopFolders const& folders, CursorSettings const& settings, WriteMode mode,
    CursorSettings const* current = nullptr, WrittenPlaces* written = nullptr);

// What the backup file keeps: the settings from before this program first changed them, and the
// names of the themes it has generated since, which are the only themes it ever removes.
struct CursorThemeBackup {
    CursorSettings settings;
    std::vector<std::string> themes;
    // Whether ~/.icons was there before: a folder this program made goes again once it is empty.
    bool icons_folder { true };

    bool operator==(CursorThemeBackup const&) const = default;
};

// The backup file's JSON, and back. A backup written before the kind of ~/.icons/default and the
// theme names were kept reads as a folder when it holds an index, else as nothing, with no themes.
std::string write_cursor_theme_backup_json(CursorThemeBackup const& backup);
Result<CursorThemeBackup> read_cursor_theme_backup_json(std::string_view json);

// Whether ~/.icons/default is the user's own: a link, or a folder with an index this program did not write.
bool is_users_default_theme(DefaultTheme const& theme);

// `settings` with every value that names a theme whose name starts with `generated_prefix`, and a
// default-theme index this program wrote, returned to the desktop's default.
CursorSettings without_generated_themes(CursorSettings settings, std::string_view generated_prefix);

// The theme the desktop's cursors come from now: the first desktop's value (GNOME, XFCE, Plasma),
// which the running desktop follows, else the theme ~/.icons/default leads to, which X programs
// follow where no desktop names one.
std::optional<std::string> active_theme(CursorSettings const& settings);

// Whether an index.theme carries the key of the themes this program writes.
bool written_by_this_program(std::optional<std::string> const& index);

// The theme names that `settings` refer to.
std::vector<std::string> named_themes(CursorSettings const& settings);

// `text` with every control character made a space, so that as an index.theme value it cannot
// start lines of its own.
std::string single_line(std::string_view text);

// Whether `path` (existing or not) lies, once the links of the folders above it are followed,
// inside the home folder or $XDG_DATA_HOME. The error says which folder leads elsewhere.
Result<void> check_inside_user_folders(FileReader const& files, DesktopFolders const& folders, std::filesystem::path const& path);

}
