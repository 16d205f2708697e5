#include "import.hpp"

#include "archive_unpacking.hpp"
#include "catalog/library.hpp"
#include "catalog/pack_staging.hpp"
#include "cursor/cursor.hpp"
#include "pack_id.hpp"
#include "remote/package.hpp"
#include "theme_import.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tamsi {

namespace {

// The extension a role file keeps in the library; a source without one counts as a .cur file.
std::string library_extension(std::filesystem::path const& file)
{
    std::string extension = lower_extension(utf8_from_path(file.filename()));
    return extension.empty() ? "cur" : extension;
}

// Component by component, each compared by its characters' code values; a prefix comes first.
bool path_order(std::filesystem::path const& a, std::filesystem::path const& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
        [](std::filesystem::path const& x, std::filesystem::path const& y) { return x.native() < y.native(); });
}

}

Result<LocalPack> import_inf_scheme(FileSystem const& files, LibraryChange& change, std::filesystem::path const& inf_path, std::filesystem::path const& root,
    std::optional<std::filesystem::path> const& id_root)
{
    InfScheme scheme = TAMSI_TRY(read_inf_scheme(files, inf_path, root));
    return import_scheme(files, change, scheme, id_root.value_or(root));
}

Result<LocalPack> import_scheme(FileSystem const& files, LibraryChange& change, InfScheme const& scheme, std::filesystem::path const& id_root)
{
    std::string id = imported_pack_id(shown_path(id_root), scheme.name);
    std::string fingerprint = TAMSI_TRY(pack_fingerprint(files, scheme.role_files));

    StagingFolder staging_folder = TAMSI_TRY(StagingFolder::make(files, change, id, IMPORT_STAGING));
    auto const& staging = staging_folder.path();

    LocalPack pack;
    for (auto const& [role, source] : scheme.role_files) {
        std::string file_name = role + "." + library_extension(source);
        // One read serves the copy and the decoding; the copy is written without following links.
        auto content = files.read_file(source, MAX_CURSOR_FILE_BYTES);
        auto copied = content ? files.write_file_in_folder(staging, file_name, *content) : Result<void>(failure(content.error()));
        if (!copied)
            return failure(fmt::format("Could not copy {}: {}", shown_path(source), copied.error()));
        DecodedCursor cursor = TAMSI_TRY(decode_cursor_bytes(std::as_bytes(std::span(*content)), utf8_from_path(source.filename())));
        pack.roles.emplace(role, LocalRole { file_name, std::move(cursor.preview), std::move(cursor.hover), cursor.hotspot });
    }
    for (auto const& [kept, source] : scheme.kept_files) {
        auto folder = kept.has_parent_path() ? staging / kept.parent_path() : staging;
        if (auto created = kept.has_parent_path() ? files.create_directories(folder) : Result<void> {}; !created)
            return failure("Could not create imported pack: " + created.error());
        // Mapped rather than read: a theme's animated cursors can take tens of megabytes each.
        auto content = files.map_file(source, MAX_XCURSOR_FILE_BYTES);
        auto copied = content ? files.write_file_in_folder(folder, utf8_from_path(kept.filename()), std::span(content->bytes.data(), content->bytes.size()))
                              : Result<void>(failure(content.error()));
        if (!copied)
            return failure(fmt::format("Could not copy {}: {}", utf8_from_path(source), copied.error()));
        if (content->release)
            content->release(content->bytes);
    }

    TAMSI_TRY_VOID(staging_folder.commit_pack(id, fingerprint));

    pack.id = id;
    pack.name = scheme.name;
    pack.folder = id;
    pack.author = "Imported";
    pack.fingerprint = std::move(fingerprint);
    pack.preview = pack.roles.at("arrow").preview;
    pack.user = true;
    return pack;
}

namespace {

// Where an archive is unpacked and a theme's cursors converted while an import runs. They are
// staging folders of the import that are never committed, so a crash leaves nothing the next change
// does not clear, and cannot be a pack's: a pack id ends in hexadecimal digits.
constexpr char const UNPACKED_ARCHIVE_FOLDER[] = "unpacked-archive";
constexpr char const CONVERTED_THEME_FOLDER[] = "converted-theme";

// What one import reads: the schemes and themes found below `scan_root`, whose ids are made from
// `id_root` (the picked folder, or the archive they were unpacked from).
struct ImportSources {
    std::vector<std::filesystem::path> inf_files;
    std::vector<std::filesystem::path> themes;
    std::filesystem::path scan_root;
    std::filesystem::path id_root;
    // Where a theme's inherited themes are looked for when they do not lie beside it.
    std::vector<std::filesystem::path> theme_search;
};

Result<ImportSources> find_import_sources(FileSystem const& files, std::filesystem::path const& scan_root, std::filesystem::path const& id_root,
    std::vector<std::filesystem::path> const& theme_search)
{
    ImportSources sources { TAMSI_TRY(find_inf_files(files, scan_root)), {}, scan_root, id_root, theme_search };
    std::sort(sources.inf_files.begin(), sources.inf_files.end(), path_order);
    // A folder with Install.inf schemes imports those, exactly as before themes were known.
    if (sources.inf_files.empty())
        sources.themes = TAMSI_TRY(find_cursor_themes(files, scan_root));
    return sources;
}

Result<LocalPack> import_theme(FileSystem const& files, LibraryChange& change, ImportSources const& sources, std::filesystem::path const& theme)
{
    StagingFolder converted = TAMSI_TRY(StagingFolder::make(files, change, CONVERTED_THEME_FOLDER, IMPORT_STAGING));
    InfScheme scheme = TAMSI_TRY(convert_cursor_theme(files, theme, sources.scan_root, sources.theme_search, converted.path()));
    return import_scheme(files, change, scheme, sources.id_root);
}

// Imports every scheme and theme of `sources` and saves the catalog once, as part of `change`.
Result<FolderImport> import_sources(FileSystem const& files, LibraryChange& change, ImportSources const& sources)
{
    LocalCatalog catalog = TAMSI_TRY(read_imported_catalog(files));
    FolderImport result;
    auto add = [&](Result<LocalPack> pack) {
        if (!pack) {
            result.skipped.push_back(std::move(pack.error()));
            return;
        }
        std::erase_if(result.imported, [&](LocalPack const& earlier) { return earlier.id == pack->id; });
        result.imported.push_back(*pack);
        put_pack_record(catalog.packs, std::move(*pack));
    };
    for (auto const& inf : sources.inf_files)
        add(import_inf_scheme(files, change, inf, sources.scan_root, sources.id_root));
    for (auto const& theme : sources.themes)
        add(import_theme(files, change, sources, theme));
    if (result.imported.empty())
        return failure(std::move(result.skipped.front()));
    TAMSI_TRY_VOID(save_library_change(files, change, std::move(catalog)));
    result.catalog = TAMSI_TRY(list_packs(files));
    return result;
}

// An error about a file of the unpacked archive, in the user's words: each path inside the working
// folder (as found, or canonical) becomes the archive's path and the file's place in it,
// ".../Cursors.zip/Modern/Install.inf".
std::string inside_archive(std::string text, std::filesystem::path const& canonical_folder, std::filesystem::path const& folder, std::filesystem::path const& archive)
{
    for (auto const& unpacked : { canonical_folder, folder }) {
        std::string const prefix = shown_path(unpacked);
        std::string const named = shown_path(archive);
        for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + named.size()))
            text.replace(at, prefix.size(), named);
    }
    return text;
}

// An archive is unpacked under the library's lock into a working folder of the library root, and
// what it holds is imported as a picked folder's would be, with ids made from the archive's path.
Result<FolderImport> import_cursor_archive(FileSystem const& files, std::filesystem::path const& archive, ArchiveFormat format,
    std::vector<std::filesystem::path> const& theme_search)
{
    LibraryChange change = TAMSI_TRY(begin_library_change(files));
    StagingFolder unpacked = TAMSI_TRY(StagingFolder::make(files, change, UNPACKED_ARCHIVE_FOLDER, IMPORT_STAGING));
    if (auto written = unpack_archive(files, archive, format, unpacked.path()); !written)
        return failure(fmt::format("Could not import {}: {}", shown_path(archive.filename()), written.error()));
    auto scan_root = files.canonical_path(unpacked.path());
    if (!scan_root)
        return failure("Could not read " + shown_path(unpacked.path()) + ": " + scan_root.error());
    auto sources = TAMSI_TRY(find_import_sources(files, scan_root->path, archive, theme_search));
    if (sources.inf_files.empty() && sources.themes.empty())
        return failure(fmt::format("No Install.inf cursor scheme or cursor theme found in {}", shown_path(archive.filename())));
    auto imported = import_sources(files, change, sources);
    if (!imported)
        return failure(inside_archive(imported.error(), scan_root->path, unpacked.path(), archive));
    for (auto& reason : imported->skipped)
        reason = inside_archive(std::move(reason), scan_root->path, unpacked.path(), archive);
    return imported;
}

}

Result<FolderImport> import_cursor_folder(FileSystem const& files, std::string const& path, std::vector<std::filesystem::path> const& theme_search)
{
    auto picked = files.canonical_path(path_from_utf8(path));
    if (!picked)
        return failure("Selected folder is unavailable: " + picked.error());
    if (picked->kind == FileKind::RegularFile) {
        if (auto format = archive_format(picked->path))
            return import_cursor_archive(files, picked->path, *format, theme_search);
    }
    if (picked->kind != FileKind::Directory)
        return failure("Select a folder containing an Install.inf cursor scheme");
    auto root = files.canonical_path(picked->path);
    if (!root)
        return failure("Selected folder is unavailable: " + root.error());

    auto sources = TAMSI_TRY(find_import_sources(files, root->path, picked->path, theme_search));
    if (sources.inf_files.empty() && sources.themes.empty())
        return failure("No .inf cursor scheme found in the selected folder");

    // From here to the saved catalog no other process changes the library.
    LibraryChange change = TAMSI_TRY(begin_library_change(files));
    return import_sources(files, change, sources);
}

}
