#pragma once

#include "compositor_commands.hpp"
#include "cursor_size_settings.hpp"
#include "desktop_settings.hpp"
#include "settings_files.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tamsi {

// What a place holds, as the where report shows it: where it is read from, the theme and size it
// names, and when a change there takes effect.
struct PlaceReading {
    std::string source;
    std::optional<std::string> theme;
    std::optional<std::string> size;
    TakesEffect takes_effect;
};

// The settings as read once for every place: the theme settings and the size settings.
struct TargetReadings {
    SettingsAccess const& access;
    DesktopFolders const& folders;
    CursorSettings const& themes;
    CursorSizeSettings const& sizes;
};

// A theme write: the settings to put in place and, with `current`, the settings as they are, so
// that a value already as asked is not written again.
struct ThemeWrite {
    SettingsAccess const& access;
    DesktopFolders const& folders;
    CursorSettings const& settings;
    CursorSettings const* current;
    WriteMode mode;
    WrittenPlaces* written;
};
// A size write: the settings to put in place.
struct SizeWrite {
    SettingsAccess const& access;
    DesktopFolders const& folders;
    CursorSizeSettings const& settings;
    WriteMode mode;
    WrittenPlaces* written;
};

struct CursorTarget;
// What the place holds; nothing where it is not on this computer.
using ReadPlace = std::optional<PlaceReading> (*)(CursorTarget const& target, TargetReadings const& readings);
// Puts the place's part of the settings in place, and adds the place to the write's places once it
// has changed. A place that is not on this computer is left alone.
using WriteTheme = Result<void> (*)(CursorTarget const& target, ThemeWrite const& write);
using WriteSize = Result<void> (*)(CursorTarget const& target, SizeWrite const& write);

// A place that keeps a cursor setting: its name in the change report and the where report, when a
// theme and a size written there take effect, the row of its kind's own table that says how it is
// read and written (a GSettings schema of GNOME's family, a settings file, a compositor's command),
// how the where report reads it, and how apply and restore write its theme and the size change and
// restore its size. A place that nothing can read back has no reader; a place that keeps no theme,
// or no size, has no writer of it; a compositor is told by tell_compositors, after every other place.
struct CursorTarget {
    std::string_view place;
    TakesEffect theme { TakesEffect::Now };
    TakesEffect size { TakesEffect::Now };
    ReadPlace read {};
    WriteTheme write_theme {};
    WriteSize write_size {};
    DesktopSchema const* schema {};
    SettingsFileTarget const* file {};
    CompositorCommand const* compositor {};

    constexpr TakesEffect takes_effect(CursorKey key) const { return key == CursorKey::Theme ? theme : size; }
};

std::optional<PlaceReading> read_default_theme_place(CursorTarget const& target, TargetReadings const& readings);
std::optional<PlaceReading> read_gnome_place(CursorTarget const& target, TargetReadings const& readings);
std::optional<PlaceReading> read_schema_place(CursorTarget const& target, TargetReadings const& readings);
std::optional<PlaceReading> read_xfce_place(CursorTarget const& target, TargetReadings const& readings);
std::optional<PlaceReading> read_plasma_place(CursorTarget const& target, TargetReadings const& readings);
std::optional<PlaceReading> read_settings_file_place(CursorTarget const& target, TargetReadings const& readings);
std::optional<PlaceReading> read_xresources_place(CursorTarget const& target, TargetReadings const& readings);
std::optional<PlaceReading> read_x_server_place(CursorTarget const& target, TargetReadings const& readings);

Result<void> write_default_theme_place(CursorTarget const& target, ThemeWrite const& write);
Result<void> write_gnome_theme(CursorTarget const& target, ThemeWrite const& write);
Result<void> write_gnome_size(CursorTarget const& target, SizeWrite const& write);
Result<void> write_schema_theme(CursorTarget const& target, ThemeWrite const& write);
Result<void> write_schema_size(CursorTarget const& target, SizeWrite const& write);
Result<void> write_xfce_theme(CursorTarget const& target, ThemeWrite const& write);
Result<void> write_xfce_size(CursorTarget const& target, SizeWrite const& write);
Result<void> write_plasma_theme(CursorTarget const& target, ThemeWrite const& write);
Result<void> write_plasma_size_place(CursorTarget const& target, SizeWrite const& write);
Result<void> write_settings_file_theme(CursorTarget const& target, ThemeWrite const& write);
Result<void> write_settings_file_size(CursorTarget const& target, SizeWrite const& write);
Result<void> write_xresources_place(CursorTarget const& target, SizeWrite const& write);
Result<void> write_x_server_place(CursorTarget const& target, SizeWrite const& write);

constexpr CursorTarget schema_target(DesktopSchema const& schema)
{
    return { schema.place, TakesEffect::Now, TakesEffect::Now, read_schema_place, write_schema_theme, write_schema_size, &schema };
}
constexpr CursorTarget file_target(SettingsFileTarget const& file)
{
    return { file.name, file.takes_effect, file.takes_effect, read_settings_file_place, write_settings_file_theme, write_settings_file_size, nullptr, &file };
}
// A compositor takes the cursor while it runs; nothing of it is read back.
constexpr CursorTarget compositor_target(CompositorCommand const& compositor)
{
    return { compositor.name, TakesEffect::Now, TakesEffect::Now, {}, {}, {}, nullptr, nullptr, &compositor };
}

// Every place, in the order each change writes them and the where report shows them: the default
// theme, the desktops' settings, the X resources, the other desktops of GNOME's family, the settings
// files, then the compositors. A desktop of GNOME's family, a settings file or a compositor joins by
// its row in DESKTOP_SCHEMAS, settings_file_targets or compositor_commands; a place of another kind
// by its row here, with its reader and its writers.
inline constexpr auto cursor_targets = [] {
    std::array<CursorTarget, 6 + DESKTOP_SCHEMAS.size() + settings_file_targets.size() + compositor_commands.size()> rows {};
    std::size_t row = 0;
    // libXcursor's default theme, read when X programs start.
    rows[row++] = { "Default theme", TakesEffect::NextStart, TakesEffect::NextStart, read_default_theme_place, write_default_theme_place };
    rows[row++] = { "GNOME", TakesEffect::Now, TakesEffect::Now, read_gnome_place, write_gnome_theme, write_gnome_size };
    rows[row++] = { "XFCE", TakesEffect::Now, TakesEffect::Now, read_xfce_place, write_xfce_theme, write_xfce_size };
    // Plasma's tool sets the theme live; the size, which it does not take, is read from its file
    // when Plasma starts.
    rows[row++] = { "Plasma", TakesEffect::Now, TakesEffect::NextLogin, read_plasma_place, write_plasma_theme, write_plasma_size_place };
    // ~/.Xresources and the running X server's resources, read by X programs as they start.
    rows[row++] = { "X resources", TakesEffect::NextStart, TakesEffect::NextStart, read_xresources_place, {}, write_xresources_place };
    rows[row++] = { "X server", TakesEffect::NextStart, TakesEffect::NextStart, read_x_server_place, {}, write_x_server_place };
    for (auto const& schema : DESKTOP_SCHEMAS)
        rows[row++] = schema_target(schema);
    for (auto const& file : settings_file_targets)
        rows[row++] = file_target(file);
    for (auto const& compositor : compositor_commands)
        rows[row++] = compositor_target(compositor);
    return rows;
}();

// Runs `writer` of every place that has one, in the table's order: with WriteMode::Strict the first
// failure ends the write, else every place is tried; the first failure is returned.
template <typename Write>
Result<void> write_cursor_targets(Result<void> (*CursorTarget::*writer)(CursorTarget const&, Write const&), Write const& write)
{
    std::optional<std::string> first_error;
    for (auto const& target : cursor_targets) {
        auto write_place = target.*writer;
        if (!write_place)
            continue;
        auto done = write_place(target, write);
        if (!done) {
            if (!first_error)
                first_error = std::move(done.error());
            if (write.mode == WriteMode::Strict)
                break;
        }
    }
    if (first_error)
        return failure(std::move(*first_error));
    return {};
}

// The place of that name; naming one that the table lacks does not compile where it is a constant.
constexpr CursorTarget const& cursor_target(std::string_view place)
{
    for (auto const& target : cursor_targets) {
        if (target.place == place)
            return target;
    }
    throw "no cursor target of that name";
}

// The places the writers name.
inline constexpr CursorTarget const& DEFAULT_THEME_PLACE = cursor_target("Default theme");
inline constexpr CursorTarget const& GNOME_PLACE = cursor_target("GNOME");
inline constexpr CursorTarget const& XFCE_PLACE = cursor_target("XFCE");
inline constexpr CursorTarget const& PLASMA_PLACE = cursor_target("Plasma");
inline constexpr CursorTarget const& XRESOURCES_PLACE = cursor_target("X resources");
inline constexpr CursorTarget const& X_SERVER_PLACE = cursor_target("X server");

// Adds the place to `written` where there is one, with when a change of `key` there takes effect.
inline void note_written(WrittenPlaces* written, CursorTarget const& target, CursorKey key)
{
    note_written(written, target.place, target.takes_effect(key));
}

}
