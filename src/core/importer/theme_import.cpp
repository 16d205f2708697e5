#include "theme_import.hpp"

#include "archive_unpacking.hpp"
#include "catalog/roles.hpp"
#include "cursor/cursor.hpp"
#include "remote/package.hpp"
#include "util/utf8.hpp"
#include "xcursor/cursor_file_writer.hpp"
#include "xcursor/desktop_settings.hpp"
#include "xcursor/xcursor_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

namespace tamsi {

namespace {

// Themes lie at the top of an archive or one or two folders down (a folder per variant).
constexpr int MAX_THEME_DEPTH = 3;

Result<void> scan_for_themes(FileReader const& files, std::filesystem::path const& folder, std::filesystem::path const& root, int depth,
    std::set<std::filesystem::path>& scanned, std::vector<std::filesystem::path>& themes)
{
    auto canonical = files.canonical_path(folder);
    if (!canonical || canonical->kind != FileKind::Directory || !is_inside(canonical->path, root) || !scanned.insert(canonical->path).second)
        return {};
    if (files.file_kind(folder / "cursors", LinkHandling::Follow) == FileKind::Directory) {
        themes.push_back(folder);
        return {};
    }
    if (depth == MAX_THEME_DEPTH)
        return {};
    auto entries = files.list_directory(folder);
    if (!entries)
        return failure(fmt::format("Could not scan {}: {}", utf8_from_path(folder), entries.error()));
    std::sort(entries->begin(), entries->end());
    for (auto const& entry : *entries) {
        if (files.file_kind(entry, LinkHandling::Follow) == FileKind::Directory)
            TAMSI_TRY_VOID(scan_for_themes(files, entry, root, depth + 1, scanned, themes));
    }
    return {};
}

// The Name of the [Icon Theme] section, or nothing when it is empty or not UTF-8.
std::optional<std::string> theme_name(std::string const& index)
{
    auto name = ini_value(index, "Icon Theme", "Name");
    if (!name || name->empty() || !is_valid_utf8(*name))
        return std::nullopt;
    return name;
}

// The first of the role's Xcursor names that the cursors folder holds as a file inside root, as a
// canonical path.
std::optional<std::filesystem::path> find_theme_cursor(FileReader const& files, std::filesystem::path const& cursors,
    std::filesystem::path const& root, CursorRole const& role)
{
    auto find = [&](std::string_view name) -> std::optional<std::filesystem::path> {
        auto canonical = files.canonical_path(cursors / path_from_utf8(name));
        if (!canonical || canonical->kind != FileKind::RegularFile || !is_inside(canonical->path, root))
            return std::nullopt;
        return canonical->path;
    };
    if (auto file = find(role.xcursor_name))
        return file;
    for (auto alias : role.xcursor_aliases) {
        if (auto file = find(alias))
            return file;
    }
    return std::nullopt;
}

// Takes the largest of the sizes the animation's frames carry out of every frame; false, with
// nothing changed, when every frame is down to one image.
bool without_largest_size(CursorAnimation& animation)
{
    std::uint64_t largest = 0;
    for (auto const& frame : animation.frames) {
        if (frame.size() < 2)
            return false;
        for (auto const& image : frame)
            largest = std::max(largest, std::uint64_t { image.width } * image.height);
    }
    auto is_largest = [&](SizedCursorImage const& image) { return std::uint64_t { image.width } * image.height == largest; };
    if (std::ranges::any_of(animation.frames, [&](auto const& frame) { return std::ranges::all_of(frame, is_largest); }))
        return false;
    for (auto& frame : animation.frames)
        std::erase_if(frame, is_largest);
    return true;
}

Result<EncodedCursorFile> convert_theme_cursor(FileReader const& files, std::filesystem::path const& source)
{
    auto mapped = files.map_file(source);
    if (!mapped)
        return failure(fmt::format("Could not read {}: {}", utf8_from_path(source), mapped.error()));
    if (mapped->bytes.size() > MAX_ARCHIVE_ENTRY_BYTES)
        return failure(fmt::format("Could not convert {}: it is larger than {} MiB", utf8_from_path(source), MAX_ARCHIVE_ENTRY_BYTES >> 20));
    auto animation = decode_xcursor_file(std::as_bytes(std::span(mapped->bytes.data(), mapped->bytes.size())));
    if (!animation)
        return failure(fmt::format("Could not convert {}: {}", utf8_from_path(source), animation.error()));
    // The library's cursor files are held to the size a downloaded pack's may have. A system
    // theme's busy cursor can carry more than that (dozens of steps at five sizes up to 96 pixels):
    // its largest sizes go, one at a time, until the file fits, and only a cursor that does not fit
    // at its smallest size is refused.
    for (;;) {
        auto file = encode_cursor_file(*animation, MAX_ROLE_FILE_BYTES);
        if (file || !without_largest_size(*animation))
            return file ? file : failure(fmt::format("Could not convert {}: {}", utf8_from_path(source), file.error()));
    }
}

}

Result<std::vector<std::filesystem::path>> find_cursor_themes(FileReader const& files, std::filesystem::path const& root)
{
    std::set<std::filesystem::path> scanned;
    std::vector<std::filesystem::path> themes;
    TAMSI_TRY_VOID(scan_for_themes(files, root, root, 0, scanned, themes));
    return themes;
}

Result<std::vector<std::pair<std::string_view, std::filesystem::path>>> theme_role_sources(FileReader const& files, std::filesystem::path const& theme,
    std::filesystem::path const& root)
{
    auto cursors = theme / "cursors";
    std::vector<std::pair<std::string_view, std::filesystem::path>> sources;
    std::optional<std::filesystem::path> default_cursor;
    for (auto const& role : role_table) {
        // Roles without an Xcursor shape have nothing a theme could give them.
        if (role.xcursor_name.empty())
            continue;
        auto source = find_theme_cursor(files, cursors, root, role);
        if (!source && !default_cursor)
            return failure(fmt::format("{} is missing {}", utf8_from_path(theme), role.key));
        if (!default_cursor)
            default_cursor = source;
        sources.emplace_back(role.key, source ? *source : *default_cursor);
    }
    return sources;
}

Result<ThemeRolePreviews> theme_role_previews(FileReader const& files, std::filesystem::path const& theme, std::filesystem::path const& root)
{
    auto sources = TAMSI_TRY(theme_role_sources(files, theme, root));
    // Drawn as an import would store them: through the same cursor file, so that what the details
    // page shows is what "Add to library" keeps. Several roles often share one file: it is read once.
    std::map<std::filesystem::path, Result<LocalRole>> decoded;
    ThemeRolePreviews previews;
    std::optional<std::string> first_reason;
    for (auto const& [key, source] : sources) {
        auto found = decoded.find(source);
        if (found == decoded.end()) {
            auto role = [&]() -> Result<LocalRole> {
                auto encoded = TAMSI_TRY(convert_theme_cursor(files, source));
                auto cursor = decode_cursor_bytes(std::as_bytes(std::span(encoded.bytes)), fmt::format("{}.{}", key, encoded.extension));
                if (!cursor)
                    return failure(fmt::format("Could not convert {}: {}", utf8_from_path(source), cursor.error()));
                return LocalRole { utf8_from_path(source), cursor->preview, cursor->hover, cursor->hotspot };
            }();
            found = decoded.emplace(source, std::move(role)).first;
        }
        if (found->second) {
            previews.roles.emplace(std::string(key), *found->second);
        } else {
            if (!first_reason)
                first_reason = found->second.error();
            previews.unreadable.emplace(std::string(key), found->second.error());
        }
    }
    if (previews.roles.empty() && first_reason)
        return failure(std::move(*first_reason));
    return previews;
}

Result<InfScheme> convert_cursor_theme(FileSystem const& files, std::filesystem::path const& theme, std::filesystem::path const& root,
    std::filesystem::path const& output)
{
    auto sources = TAMSI_TRY(theme_role_sources(files, theme, root));
    auto output_folder = TAMSI_TRY(files.open_output_folder(output));
    InfScheme scheme;
    scheme.inf_path = theme / "index.theme";
    // Several names of one theme often lead to one file: it is converted once.
    std::map<std::filesystem::path, std::filesystem::path> converted;
    for (auto const& [key, source] : sources) {
        auto& file = converted[source];
        if (file.empty()) {
            auto encoded = TAMSI_TRY(convert_theme_cursor(files, source));
            std::string name = fmt::format("{}.{}", key, encoded.extension);
            if (auto written = output_folder->write_file(path_from_utf8(name), encoded.bytes); !written)
                return failure(fmt::format("Could not write {}: {}", utf8_from_path(output / name), written.error()));
            file = output / name;
        }
        scheme.role_files.emplace(std::string(key), file);
    }

    auto index = files.read_file(scheme.inf_path);
    auto name = index ? theme_name(*index) : std::nullopt;
    std::string folder_name = utf8_from_path(theme.filename());
    scheme.name = name ? *name : !folder_name.empty() && is_valid_utf8(folder_name) ? folder_name : "Imported cursor pack";
    return scheme;
}

}
