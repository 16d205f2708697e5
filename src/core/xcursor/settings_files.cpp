#include "settings_files.hpp"

#include "theme_files.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

namespace tamsi {

namespace {

std::string_view key_of(SettingsFileTarget const& target, CursorKey key)
{
    return key == CursorKey::Theme ? target.theme_key : target.size_key;
}

bool quoted(SettingsFileTarget const& target, CursorKey key)
{
    return key == CursorKey::Theme && target.quoted_theme;
}

// The target's file as it may be used: for a file of this program's own that is not there, an
// empty one where its folder is a folder (never through a link).
SettingsFile usable_file(FileReader const& files, std::filesystem::path const& path, SettingsFileTarget const& target)
{
    auto file = read_settings_file(files, path);
    if (file.kind == SettingsFileKind::None && target.own_file && files.file_kind(path.parent_path(), LinkHandling::DoNotFollow) == FileKind::Directory)
        return { SettingsFileKind::None, {} };
    if (file.kind == SettingsFileKind::None)
        return { SettingsFileKind::Link, {} };
    return file;
}

// Tells the running program `name` to read its settings again: `pkill -HUP -x NAME`, where pkill is
// installed. pkill that finds no such program (exit 1, saying nothing) is no failure: the program
// reads the file when it starts.
Result<void> tell_reader(SettingsAccess const& access, std::string_view name)
{
    auto pkill = find_program(access.desktop, access.files, "pkill");
    if (!pkill)
        return {};
    auto run = run_desktop_program(access, *pkill, { "-HUP", "-x", std::string(name) });
    if (run && run->end == ToolRun::End::Exited && run->exit_code == 1 && trim_white_space(run->standard_error).empty())
        return {};
    if (auto told = tool_output("pkill", std::move(run)); !told)
        return failure(fmt::format("Could not tell {} to read its settings again: {}", name, told.error()));
    return {};
}

SettingsFileTarget const* target_named(std::string_view name)
{
    for (auto const& target : settings_file_targets) {
        if (target.name == name)
            return &target;
    }
    return nullptr;
}

}

std::filesystem::path settings_file_path(DesktopFolders const& folders, SettingsFileTarget const& target)
{
    return (target.folder == SettingsFolder::Home ? folders.home : folders.config_home) / path_from_utf8(target.relative_path);
}

std::optional<std::string> settings_file_value(SettingsFileTarget const& target, CursorKey key, std::string_view bytes)
{
    auto value = ini_value(bytes, target.group, key_of(target, key), target.syntax);
    if (value && quoted(target, key) && value->size() >= 2 && value->front() == '"' && value->back() == '"')
        return value->substr(1, value->size() - 2);
    return value;
}

SettingsFilesState read_settings_files(FileReader const& files, DesktopFolders const& folders, CursorKey key)
{
    SettingsFilesState state;
    for (auto const& target : settings_file_targets) {
        auto file = usable_file(files, settings_file_path(folders, target), target);
        if (file.kind != SettingsFileKind::Link)
            state.records.emplace(target.name, record_ini_key(file.kind, file.bytes, target.group, key_of(target, key), target.syntax));
    }
    return state;
}

Result<void> write_settings_file(SettingsAccess const& access, DesktopFolders const& folders, SettingsFileTarget const& target, CursorKey key,
    SettingsFilesState const& state, WrittenPlaces* written_places)
{
    auto const& files = access.files;
    auto path = settings_file_path(folders, target);
    IniKeyRecord const* record = nullptr;
    if (!state.value) {
        auto recorded = state.records.find(std::string(target.name));
        if (recorded == state.records.end())
            return {};
        record = &recorded->second;
    }
    auto file = usable_file(files, path, target);
    if (file.kind == SettingsFileKind::Link)
        return {};
    auto value = state.value;
    // A quote inside would end the string early: the name is written without it.
    if (value && quoted(target, key)) {
        std::erase(*value, '"');
        value = "\"" + *value + "\"";
    }
    auto edited = record ? restored_ini_key(file.bytes, target.group, key_of(target, key), *record, target.syntax)
                         : with_ini_value(file.bytes, target.group, key_of(target, key), value, target.syntax);
    if (edited == file.bytes && file.kind == SettingsFileKind::File)
        return {};
    // A file of this program's that was not there goes once it holds nothing.
    bool remove = record && record->kind == SettingsFileKind::None && edited.empty();
    if (remove && file.kind == SettingsFileKind::None)
        return {};
    if (!remove && edited.empty() && file.kind == SettingsFileKind::None)
        return {};
    auto written = remove ? files.remove_file(path) : ThemeFiles(files).write_atomically(path, edited);
    if (!written)
        return failure(fmt::format("Could not write {}: {}", utf8_from_path(path), written.error()));
    if (!target.reload.empty())
        TAMSI_TRY_VOID(tell_reader(access, target.reload));
    note_written(written_places, target.name, target.takes_effect);
    return {};
}

void add_new_records(SettingsFilesState& first, SettingsFilesState const& later)
{
    for (auto const& [name, record] : later.records) {
        if (target_named(name))
            first.records.emplace(name, record);
    }
}

}
