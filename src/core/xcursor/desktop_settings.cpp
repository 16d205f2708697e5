#include "desktop_settings.hpp"

#include "theme_files.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>

namespace tamsi {

namespace {

constexpr char const GSETTINGS[] = "gsettings";
constexpr char const XFCONF_QUERY[] = "xfconf-query";
constexpr char const PLASMA_APPLY_CURSOR_THEME[] = "plasma-apply-cursortheme";
// Plasma keeps no "unset" state that its tool can restore; this is its own default theme.
constexpr char const PLASMA_DEFAULT_THEME[] = "breeze_cursors";

constexpr std::array<std::string_view, 2> GNOME_KEY { "org.gnome.desktop.interface", "cursor-theme" };
constexpr std::array<std::string_view, 4> XFCE_PROPERTY { "-c", "xsettings", "-p", "/Gtk/CursorThemeName" };

// Runs one desktop tool and gives its standard output; a tool that cannot start, runs too long
// or exits with another code than 0 fails with a text that names it.
Result<std::string> run_tool(Platform const& platform, std::filesystem::path const& program, std::vector<std::string> const& arguments)
{
    auto name = utf8_from_path(program.filename());
    auto run = platform.run_program(program, arguments, DESKTOP_TOOL_TIME_LIMIT);
    if (!run)
        return failure(fmt::format("Could not start {}: {}", name, run.error()));
    if (run->end == ToolRun::End::TimedOut)
        return failure(fmt::format("{} did not finish within {} seconds", name, DESKTOP_TOOL_TIME_LIMIT.count()));
    if (run->exit_code != 0) {
        auto message = trim_white_space(run->standard_error);
        if (message.empty())
            return failure(fmt::format("{} failed with exit code {}", name, run->exit_code));
        return failure(fmt::format("{} failed: {}", name, message));
    }
    return std::move(run->standard_output);
}

std::vector<std::string> gsettings_arguments(std::string_view verb, std::optional<std::string> value = {})
{
    std::vector<std::string> arguments { std::string(verb), std::string(GNOME_KEY[0]), std::string(GNOME_KEY[1]) };
    if (value)
        arguments.push_back(*value);
    return arguments;
}

std::vector<std::string> xfconf_arguments(std::initializer_list<std::string_view> tail)
{
    std::vector<std::string> arguments(XFCE_PROPERTY.begin(), XFCE_PROPERTY.end());
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return arguments;
}

// gsettings is found on many desktops that are not GNOME's; it counts only where the GNOME
// interface schema is installed.
std::optional<std::filesystem::path> find_gnome_settings(Platform const& platform)
{
    auto program = find_program(platform, GSETTINGS);
    if (!program || !run_tool(platform, *program, gsettings_arguments("writable")))
        return std::nullopt;
    return program;
}

// `text` as a GVariant string, the form gsettings reads and prints.
std::string gvariant_string(std::string const& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

std::string unquoted_gvariant(std::string_view text)
{
    if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') || text.back() != text.front())
        return std::string(text);
    std::string plain;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

// The value of `key` in `group` of an INI-style file (index.theme, kcminputrc).
std::optional<std::string> ini_value(std::string_view text, std::string_view group, std::string_view key)
{
    std::string_view current;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = trim_white_space(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        if (line.starts_with('[') && line.ends_with(']')) {
            current = line.substr(1, line.size() - 2);
            continue;
        }
        auto equals = line.find('=');
        if (current == group && equals != std::string_view::npos && trim_white_space(line.substr(0, equals)) == key)
            return std::string(trim_white_space(line.substr(equals + 1)));
    }
    return std::nullopt;
}

bool written_by_this_program(std::optional<std::string> const& index)
{
    return index && ini_value(*index, "Icon Theme", GENERATED_THEME_KEY);
}

void set_json_member(rapidjson::Writer<rapidjson::StringBuffer>& writer, char const* key, std::optional<std::string> const& value)
{
    writer.Key(key);
    if (value)
        writer.String(value->data(), static_cast<rapidjson::SizeType>(value->size()));
    else
        writer.Null();
}

}

Result<DesktopFolders> desktop_folders(Platform const& platform)
{
    auto home = platform.environment_variable("HOME");
    if (!home || !home->starts_with('/'))
        return failure("HOME does not name an absolute folder");
    DesktopFolders folders;
    folders.home = path_from_utf8(*home);
    auto from_variable = [&](char const* name, std::filesystem::path fallback) {
        auto value = platform.environment_variable(name);
        return value && value->starts_with('/') ? path_from_utf8(*value) : fallback;
    };
    folders.data_home = from_variable("XDG_DATA_HOME", folders.home / ".local" / "share");
    folders.config_home = from_variable("XDG_CONFIG_HOME", folders.home / ".config");
    return folders;
}

Result<CursorSettings> read_cursor_settings(Platform const& platform, DesktopFolders const& folders)
{
    ThemeFiles files(platform);
    CursorSettings settings;
    settings.default_index = TAMSI_TRY(files.read_if_present(folders.default_index()));
    if (auto gsettings = find_gnome_settings(platform))
        settings.gnome = std::string(trim_white_space(TAMSI_TRY(run_tool(platform, *gsettings, gsettings_arguments("get")))));
    // xfconf-query fails when the property was never set, which is the default.
    if (auto xfconf = find_program(platform, XFCONF_QUERY)) {
        if (auto value = run_tool(platform, *xfconf, xfconf_arguments({})))
            settings.xfce = std::string(trim_white_space(*value));
    }
    auto kde_config = TAMSI_TRY(files.read_if_present(folders.config_home / "kcminputrc"));
    if (kde_config)
        settings.kde = ini_value(*kde_config, "Mouse", "cursorTheme");
    return settings;
}

std::string write_cursor_settings_json(CursorSettings const& settings)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    set_json_member(writer, "defaultIndex", settings.default_index);
    set_json_member(writer, "gnome", settings.gnome);
    set_json_member(writer, "xfce", settings.xfce);
    set_json_member(writer, "kde", settings.kde);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

Result<CursorSettings> read_cursor_settings_json(std::string_view json)
{
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject())
        return failure("the cursor settings backup is not a JSON object");
    CursorSettings settings;
    auto read = [&](char const* key, std::optional<std::string>& out) -> Result<void> {
        auto member = document.FindMember(key);
        if (member == document.MemberEnd() || member->value.IsNull())
            return {};
        if (!member->value.IsString())
            return failure(fmt::format("the cursor settings backup's {} is not text", key));
        out = std::string(member->value.GetString(), member->value.GetStringLength());
        return {};
    };
    TAMSI_TRY_VOID(read("defaultIndex", settings.default_index));
    TAMSI_TRY_VOID(read("gnome", settings.gnome));
    TAMSI_TRY_VOID(read("xfce", settings.xfce));
    TAMSI_TRY_VOID(read("kde", settings.kde));
    return settings;
}

namespace {

// The index.theme that makes the default theme inherit `theme`.
std::string default_index_text(std::string const& theme, std::string const& pack_id)
{
    return fmt::format("[Icon Theme]\nName=Default\nComment=Cursor theme chosen with Tamsi Cursors\nInherits={}\n{}={}\n", theme, GENERATED_THEME_KEY, single_line(pack_id));
}

}

Result<void> activate_cursor_theme(Platform const& platform, DesktopFolders const& folders, std::string const& theme, std::string const& pack_id)
{
    ThemeFiles files(platform);
    if (auto written = files.write_atomically(folders.default_index(), default_index_text(theme, pack_id)); !written)
        return failure("Could not write the default cursor theme: " + written.error());
    if (auto gsettings = find_gnome_settings(platform))
        TAMSI_TRY_VOID(run_tool(platform, *gsettings, gsettings_arguments("set", gvariant_string(theme))));
    if (auto xfconf = find_program(platform, XFCONF_QUERY))
        TAMSI_TRY_VOID(run_tool(platform, *xfconf, xfconf_arguments({ "-n", "-t", "string", "-s", theme })));
    if (auto plasma = find_program(platform, PLASMA_APPLY_CURSOR_THEME))
        TAMSI_TRY_VOID(run_tool(platform, *plasma, { theme }));
    return {};
}

void write_back_cursor_settings(Platform const& platform, DesktopFolders const& folders, CursorSettings const& settings)
{
    ThemeFiles files(platform);
    if (settings.default_index)
        (void)files.write_atomically(folders.default_index(), *settings.default_index);
    else if (written_by_this_program(files.read_if_present(folders.default_index()).value_or(std::nullopt)))
        files.remove(folders.default_index());
    if (auto gsettings = find_gnome_settings(platform))
        (void)run_tool(platform, *gsettings, settings.gnome ? gsettings_arguments("set", *settings.gnome) : gsettings_arguments("reset"));
    if (auto xfconf = find_program(platform, XFCONF_QUERY))
        (void)run_tool(platform, *xfconf, settings.xfce ? xfconf_arguments({ "-n", "-t", "string", "-s", *settings.xfce }) : xfconf_arguments({ "-r" }));
    if (auto plasma = find_program(platform, PLASMA_APPLY_CURSOR_THEME))
        (void)run_tool(platform, *plasma, { settings.kde.value_or(PLASMA_DEFAULT_THEME) });
}

Result<void> reset_cursor_settings(Platform const& platform, DesktopFolders const& folders)
{
    ThemeFiles files(platform);
    auto index = TAMSI_TRY(files.read_if_present(folders.default_index()));
    // An index the user wrote stays: it is the user's own default.
    if (written_by_this_program(index)) {
        files.remove(folders.default_index());
        if (files.names_in(folders.default_index().parent_path()).empty())
            files.remove(folders.default_index().parent_path());
    }
    if (auto gsettings = find_gnome_settings(platform))
        TAMSI_TRY_VOID(run_tool(platform, *gsettings, gsettings_arguments("reset")));
    if (auto xfconf = find_program(platform, XFCONF_QUERY))
        TAMSI_TRY_VOID(run_tool(platform, *xfconf, xfconf_arguments({ "-r" })));
    if (auto plasma = find_program(platform, PLASMA_APPLY_CURSOR_THEME))
        TAMSI_TRY_VOID(run_tool(platform, *plasma, { PLASMA_DEFAULT_THEME }));
    return {};
}

std::string single_line(std::string_view text)
{
    std::string line(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return line;
}

std::vector<std::string> named_themes(CursorSettings const& settings)
{
    std::vector<std::string> names;
    if (settings.default_index) {
        // Xcursor follows the first name of the list.
        if (auto inherits = ini_value(*settings.default_index, "Icon Theme", "Inherits"))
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
