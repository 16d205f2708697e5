#include "theme_import.hpp"

#include "archive_unpacking.hpp"
#include "catalog/library_rules.hpp"
#include "catalog/roles.hpp"
#include "cursor/cursor.hpp"
#include "remote/package.hpp"
#include "util/digest.hpp"
#include "util/utf8.hpp"
#include "xcursor/cursor_file_writer.hpp"
#include "xcursor/desktop_settings.hpp"
#include "xcursor/kept_theme.hpp"
#include "xcursor/theme_files.hpp"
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
    if (!canonical || canonical->kind != FileKind::Directory || !path_lies_under(canonical->path, root) || !scanned.insert(canonical->path).second)
        return {};
    if (files.file_kind(folder / "cursors", LinkHandling::Follow) == FileKind::Directory) {
        themes.push_back(folder);
        return {};
    }
    if (depth == MAX_THEME_DEPTH)
        return {};
    auto entries = files.list_directory(folder);
    if (!entries)
        return failure(fmt::format("Could not scan {}: {}", shown_path(folder), entries.error()));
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

// How far, and across how many themes, Inherits is followed; libXcursor stops at a depth of 32.
constexpr int MAX_INHERITS_DEPTH = 16;
constexpr std::size_t MAX_CHAINED_THEMES = 32;
// The names a theme's cursors folder holds (real themes have one to two hundred), and the bytes of
// all the files a pack keeps from its theme.
constexpr std::size_t MAX_THEME_CURSOR_NAMES = 4096;
constexpr std::size_t MAX_KEPT_THEME_BYTES = 1u << 30;

std::optional<std::string> read_index_theme(FileReader const& files, std::filesystem::path const& theme)
{
    auto path = theme / "index.theme";
    if (files.file_kind(path, LinkHandling::Follow) != FileKind::RegularFile)
        return std::nullopt;
    auto text = files.read_file(path, MAX_SETTINGS_FILE_BYTES);
    if (!text)
        return std::nullopt;
    return std::move(*text);
}

// One theme of an inheritance chain: its folder as found, and the folder its cursors must lie in
// once their links are followed.
struct ChainedTheme {
    std::filesystem::path folder;
    std::filesystem::path bounds;
};

// The folder an inherited theme's name stands for: the one beside the theme that names it, else
// the first of the search folders that has it, as libXcursor looks for it.
std::optional<std::filesystem::path> inherited_theme_folder(FileReader const& files, std::filesystem::path const& naming_theme, std::filesystem::path const& name,
    std::vector<std::filesystem::path> const& search_folders)
{
    auto is_folder = [&](std::filesystem::path const& folder) { return files.file_kind(folder, LinkHandling::Follow) == FileKind::Directory; };
    if (auto beside = naming_theme.parent_path() / name; is_folder(beside))
        return beside;
    for (auto const& search_folder : search_folders) {
        if (auto folder = search_folder / name; is_folder(folder))
            return folder;
    }
    return std::nullopt;
}

// The themes that libXcursor looks in for a name of `theme`, in its order: the theme, then each
// theme its index.theme inherits, depth first, in the order listed. An inherited theme is looked
// for beside the theme that names it, then in `search_folders` in their order; a theme met twice
// (an inheritance loop) is taken once.
std::vector<ChainedTheme> theme_chain(FileReader const& files, std::filesystem::path const& theme, std::filesystem::path const& root,
    std::vector<std::filesystem::path> const& search_folders)
{
    std::vector<ChainedTheme> chain;
    std::set<std::filesystem::path> seen;
    auto visit = [&](auto const& self, std::filesystem::path const& folder, int depth) -> void {
        auto canonical = files.canonical_path(folder);
        if (!canonical || canonical->kind != FileKind::Directory || chain.size() == MAX_CHAINED_THEMES || !seen.insert(canonical->path).second)
            return;
        // A theme found outside the folder being read is read only inside itself.
        chain.push_back({ folder, path_lies_under(canonical->path, root) ? root : canonical->path });
        if (depth == MAX_INHERITS_DEPTH)
            return;
        auto index = read_index_theme(files, folder);
        auto inherits = index ? ini_value(*index, "Icon Theme", "Inherits") : std::nullopt;
        if (!inherits)
            return;
        std::string_view rest = *inherits;
        while (!rest.empty()) {
            auto end = rest.find_first_of(",;");
            auto name = trim_white_space(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view {} : rest.substr(end + 1);
            // A theme's name, never a path.
            if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos || !is_valid_utf8(name))
                continue;
            if (auto inherited = inherited_theme_folder(files, folder, path_from_utf8(name), search_folders))
                self(self, *inherited, depth + 1);
        }
    };
    visit(visit, theme, 0);
    return chain;
}

// The canonical file that `name` leads to in the cursors folder of `theme`, when it is a file
// inside the theme's bounds.
std::optional<std::filesystem::path> chained_cursor(FileReader const& files, ChainedTheme const& theme, std::string_view name)
{
    auto canonical = files.canonical_path(theme.folder / "cursors" / path_from_utf8(name));
    if (!canonical || canonical->kind != FileKind::RegularFile || !path_lies_under(canonical->path, theme.bounds))
        return std::nullopt;
    return canonical->path;
}

struct FoundCursor {
    std::filesystem::path file;
    std::size_t theme;
};

// The file the first of the role's Xcursor names leads to in the chain, as libXcursor finds a name:
// each name looked for in every theme of the chain before the next name.
std::optional<FoundCursor> find_theme_cursor(FileReader const& files, std::vector<ChainedTheme> const& chain, CursorRole const& role)
{
    for (auto name : role_xcursor_names(role)) {
        for (std::size_t index = 0; index < chain.size(); ++index) {
            if (auto file = chained_cursor(files, chain[index], name))
                return FoundCursor { *file, index };
        }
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
    auto mapped = files.map_file(source, MAX_XCURSOR_FILE_BYTES);
    if (!mapped)
        return failure(fmt::format("Could not read {}: {}", shown_path(source), mapped.error()));
    auto animation = decode_xcursor_file(std::as_bytes(std::span(mapped->bytes.data(), mapped->bytes.size())));
    // The images are decoded: the file's pages need not stay in memory while they are converted.
    if (mapped->release)
        mapped->release(mapped->bytes);
    if (!animation)
        return failure(fmt::format("Could not convert {}: {}", shown_path(source), animation.error()));
    // The library's cursor files are held to the size a downloaded pack's may have. A system
    // theme's busy cursor can carry more than that (dozens of steps at five sizes up to 96 pixels):
    // its largest sizes go, one at a time, until the file fits, and only a cursor that does not fit
    // at its smallest size is refused. The theme's own file is kept whole beside it.
    for (;;) {
        auto file = encode_cursor_file(*animation, MAX_ROLE_FILE_BYTES);
        if (file || !without_largest_size(*animation))
            return file ? file : failure(fmt::format("Could not convert {}: {}", shown_path(source), file.error()));
    }
}

// Every name the chain's cursors folders hold, each leading to the file libXcursor would load for
// it: the first theme of the chain that has the name gives it. Only Xcursor files are taken.
struct ChainCursors {
    // Each name and the canonical file it leads to.
    std::map<std::string, std::filesystem::path> names;
    // Each Xcursor file's content digest: copies of one file are kept once.
    std::map<std::filesystem::path, std::string> digests;
};

Result<ChainCursors> chain_cursor_names(FileReader const& files, std::vector<ChainedTheme> const& chain)
{
    ChainCursors found;
    auto& names = found.names;
    std::map<std::filesystem::path, bool> is_cursor;
    std::size_t kept_bytes = 0;
    for (auto const& theme : chain) {
        auto cursors = theme.folder / "cursors";
        if (files.file_kind(cursors, LinkHandling::Follow) != FileKind::Directory)
            continue;
        auto entries = files.list_directory(cursors);
        if (!entries)
            return failure(fmt::format("Could not scan {}: {}", utf8_from_path(cursors), entries.error()));
        if (entries->size() > MAX_THEME_CURSOR_NAMES)
            return failure(fmt::format("Could not convert {}: it holds more than {} cursors", utf8_from_path(cursors), MAX_THEME_CURSOR_NAMES));
        for (auto const& entry : *entries) {
            auto name = utf8_from_path(entry.filename());
            if (!is_kept_cursor_name(name) || names.contains(name))
                continue;
            auto file = chained_cursor(files, theme, name);
            if (!file)
                continue;
            auto known = is_cursor.find(*file);
            if (known == is_cursor.end()) {
                auto mapped = files.map_file(*file, MAX_XCURSOR_FILE_BYTES);
                if (!mapped)
                    return failure(fmt::format("Could not read {}: {}", utf8_from_path(*file), mapped.error()));
                auto bytes = std::as_bytes(std::span(mapped->bytes.data(), mapped->bytes.size()));
                bool xcursor = has_xcursor_magic(bytes);
                if (xcursor && (kept_bytes += bytes.size()) > MAX_KEPT_THEME_BYTES)
                    return failure(fmt::format("Could not convert {}: its cursors take more than {} MiB", utf8_from_path(chain.front().folder), MAX_KEPT_THEME_BYTES >> 20));
                if (xcursor)
                    found.digests.emplace(*file, hex_digest(sha256(std::span(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size()))));
                if (mapped->release)
                    mapped->release(mapped->bytes);
                known = is_cursor.emplace(*file, xcursor).first;
            }
            if (known->second)
                names.emplace(name, *file);
        }
    }
    return found;
}

// The kept files and the names file of a pack made from the theme whose chain is `chain`: every
// file once, kept under the first of the names that lead to it.
Result<std::vector<std::pair<std::filesystem::path, std::filesystem::path>>> keep_theme_files(FileSystem const& files, OutputFolder& output_folder,
    std::filesystem::path const& output, std::vector<ChainedTheme> const& chain)
{
    auto [names, digests] = TAMSI_TRY(chain_cursor_names(files, chain));
    // Files of one content (a theme's links, or copies an archive made of them) are kept once,
    // under the name that is a file of its own in the theme, preferring a role's own name (as
    // the theme's links lead to it), else the first of them.
    auto rank = [&](std::string const& name, std::filesystem::path const& file) {
        bool own_file = utf8_from_path(file.filename()) == name;
        bool role_name = std::ranges::any_of(role_table, [&](CursorRole const& role) { return !role.xcursor_name.empty() && role.xcursor_name == name; });
        return (own_file ? 0 : 2) + (role_name ? 0 : 1);
    };
    std::map<std::string, std::pair<int, std::string>> kept_as;
    for (auto const& [name, file] : names) {
        auto [entry, added] = kept_as.try_emplace(digests.at(file), rank(name, file), name);
        if (!added && rank(name, file) < entry->second.first)
            entry->second = { rank(name, file), name };
    }
    std::vector<KeptCursorName> lines;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> kept;
    for (auto const& [name, file] : names) {
        auto const& kept_name = kept_as.at(digests.at(file)).second;
        if (kept_name == name)
            kept.emplace_back(std::filesystem::path(KEPT_THEME_FOLDER) / path_from_utf8(name), file);
        lines.push_back({ name, kept_name });
    }
    if (auto written = output_folder.write_file(KEPT_THEME_NAMES, write_kept_cursor_names(lines)); !written)
        return failure(fmt::format("Could not write {}: {}", utf8_from_path(output / KEPT_THEME_NAMES), written.error()));
    kept.emplace_back(KEPT_THEME_NAMES, output / KEPT_THEME_NAMES);
    return kept;
}

}

std::vector<std::filesystem::path> cursor_theme_search_folders(Desktop const& desktop)
{
    auto folders = desktop_folders(desktop);
    return folders ? folders->theme_search_folders() : std::vector<std::filesystem::path> {};
}

Result<std::vector<std::filesystem::path>> find_cursor_themes(FileReader const& files, std::filesystem::path const& root)
{
    std::set<std::filesystem::path> scanned;
    std::vector<std::filesystem::path> themes;
    TAMSI_TRY_VOID(scan_for_themes(files, root, root, 0, scanned, themes));
    return themes;
}

Result<std::vector<ThemeRoleSource>> theme_role_sources(FileReader const& files, std::filesystem::path const& theme, std::filesystem::path const& root,
    std::vector<std::filesystem::path> const& search_folders)
{
    auto chain = theme_chain(files, theme, root, search_folders);
    std::vector<ThemeRoleSource> sources;
    for (auto const& role : role_table) {
        // Roles without an Xcursor shape have nothing a theme could give them.
        if (role.xcursor_name.empty())
            continue;
        auto found = find_theme_cursor(files, chain, role);
        if (!found && sources.empty())
            return failure(fmt::format("{} is missing {}", shown_path(theme), role.key));
        if (found)
            sources.push_back({ role.key, found->file, chain[found->theme].folder, false });
        else
            sources.push_back({ role.key, sources.front().file, sources.front().theme, true });
    }
    return sources;
}

Result<ThemeRolePreviews> theme_role_previews(FileReader const& files, std::filesystem::path const& theme, std::filesystem::path const& root,
    std::vector<std::filesystem::path> const& search_folders)
{
    auto sources = TAMSI_TRY(theme_role_sources(files, theme, root, search_folders));
    // Drawn as an import would store them: through the same cursor file, so that what the details
    // page shows is what "Add to library" keeps. Several roles often share one file: it is read once.
    struct ReadRole {
        LocalRole role;
        std::vector<std::uint32_t> sizes;
    };
    std::map<std::filesystem::path, Result<ReadRole>> decoded;
    ThemeRolePreviews previews;
    std::optional<std::string> first_reason;
    for (auto const& [key, source, from, defaulted] : sources) {
        auto found = decoded.find(source);
        if (found == decoded.end()) {
            auto role = [&]() -> Result<ReadRole> {
                auto encoded = TAMSI_TRY(convert_theme_cursor(files, source));
                auto cursor = decode_cursor_bytes(std::as_bytes(std::span(encoded.bytes)), fmt::format("{}.{}", key, encoded.extension));
                if (!cursor)
                    return failure(fmt::format("Could not convert {}: {}", shown_path(source), cursor.error()));
                // The nominal sizes of the theme's own file, which the desktop chooses from; the
                // file was read whole above, so only an unmappable one leaves them out.
                std::vector<std::uint32_t> sizes;
                if (auto mapped = files.map_file(source, MAX_XCURSOR_FILE_BYTES)) {
                    if (auto held = decode_xcursor_sizes(std::as_bytes(std::span(mapped->bytes.data(), mapped->bytes.size()))))
                        sizes = std::move(*held);
                    if (mapped->release)
                        mapped->release(mapped->bytes);
                }
                return ReadRole { LocalRole { utf8_from_path(source), cursor->preview, cursor->hover, cursor->hotspot }, std::move(sizes) };
            }();
            found = decoded.emplace(source, std::move(role)).first;
        }
        if (found->second) {
            previews.roles.emplace(std::string(key), found->second->role);
            if (!found->second->sizes.empty())
                previews.sizes.emplace(std::string(key), found->second->sizes);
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
    std::vector<std::filesystem::path> const& search_folders, std::filesystem::path const& output)
{
    auto sources = TAMSI_TRY(theme_role_sources(files, theme, root, search_folders));
    auto output_folder = TAMSI_TRY(files.open_output_folder(output));
    InfScheme scheme;
    scheme.inf_path = theme / "index.theme";
    scheme.kept_files = TAMSI_TRY(keep_theme_files(files, *output_folder, output, theme_chain(files, theme, root, search_folders)));
    // Several names of one theme often lead to one file: it is converted once.
    std::map<std::filesystem::path, std::filesystem::path> converted;
    for (auto const& [key, source, from, defaulted] : sources) {
        auto& file = converted[source];
        if (file.empty()) {
            auto encoded = TAMSI_TRY(convert_theme_cursor(files, source));
            std::string name = fmt::format("{}.{}", key, encoded.extension);
            if (auto written = output_folder->write_file(path_from_utf8(name), encoded.bytes); !written)
                return failure(fmt::format("Could not write {}: {}", shown_path(output / name), written.error()));
            file = output / name;
        }
        scheme.role_files.emplace(std::string(key), file);
    }

    auto index = read_index_theme(files, theme);
    auto name = index ? theme_name(*index) : std::nullopt;
    std::string folder_name = utf8_from_path(theme.filename());
    scheme.name = name ? *name : !folder_name.empty() && is_valid_utf8(folder_name) ? folder_name : "Imported cursor pack";
    return scheme;
}

}
