#include "import.hpp"

#include "catalog/library.hpp"
#include "catalog/library_change.hpp"
#include "cursor/cursor.hpp"
#include "pack_id.hpp"
#include "remote/package.hpp"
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

Result<LocalPack> import_inf_scheme(FileSystem const& files, LibraryChange& change, std::filesystem::path const& inf_path, std::filesystem::path const& root)
{
    InfScheme scheme = TAMSI_TRY(read_inf_scheme(files, inf_path, root));
    std::string id = imported_pack_id(utf8_from_path(root), scheme.name);
    std::string fingerprint = TAMSI_TRY(pack_fingerprint(files, scheme.role_files));

    auto library = TAMSI_TRY(library_root(files));
    if (auto created = files.create_directories(library); !created)
        return failure("Could not create import directory: " + created.error());
    auto destination = library / id;
    auto staging = library / ("." + id + "-importing");
    // Removing nothing is no error.
    if (auto removed = files.remove_all(staging); !removed)
        return failure("Could not reset import staging: " + removed.error());
    if (auto created = files.create_directory(staging); !created)
        return failure("Could not create imported pack: " + created.error());

    LocalPack pack;
    for (auto const& [role, source] : scheme.role_files) {
        std::string file_name = role + "." + library_extension(source);
        // One read serves the copy and the decoding; the copy is written without following links.
        auto content = files.read_file(source);
        auto copied = content ? files.write_file_in_folder(staging, file_name, *content) : Result<void>(failure(content.error()));
        if (!copied)
            return failure(fmt::format("Could not copy {}: {}", utf8_from_path(source), copied.error()));
        DecodedCursor cursor = TAMSI_TRY(decode_cursor_bytes(std::as_bytes(std::span(*content)), utf8_from_path(source.filename())));
        pack.roles.emplace(role, LocalRole { file_name, std::move(cursor.preview), std::move(cursor.hover), cursor.hotspot });
    }

    TAMSI_TRY_VOID(change.replace_pack_folder(staging, destination, id, fingerprint, "Could not replace imported pack: ", "Could not finish imported pack: "));

    pack.id = id;
    pack.name = scheme.name;
    pack.folder = id;
    pack.author = "Imported";
    pack.fingerprint = std::move(fingerprint);
    pack.preview = pack.roles.at("arrow").preview;
    pack.user = true;
    return pack;
}

Result<FolderImport> import_cursor_folder(FileSystem const& files, std::string const& path)
{
    auto picked = files.canonical_path(path_from_utf8(path));
    if (!picked)
        return failure("Selected folder is unavailable: " + picked.error());
    if (picked->kind != FileKind::Directory)
        return failure("Select a folder containing an Install.inf cursor scheme");
    auto root = files.canonical_path(picked->path);
    if (!root)
        return failure("Selected folder is unavailable: " + root.error());

    auto inf_files = TAMSI_TRY(find_inf_files(files, root->path));
    std::sort(inf_files.begin(), inf_files.end(), path_order);
    if (inf_files.empty())
        return failure("No .inf cursor scheme found in the selected folder");

    // From here to the saved catalog no other process changes the library.
    LibraryChange change = TAMSI_TRY(begin_library_change(files));
    LocalCatalog catalog = TAMSI_TRY(read_imported_catalog(files));
    FolderImport result;
    std::optional<std::string> first_error;
    for (auto const& inf : inf_files) {
        auto pack = import_inf_scheme(files, change, inf, picked->path);
        if (!pack) {
            if (!first_error)
                first_error = std::move(pack.error());
            continue;
        }
        std::erase_if(result.imported, [&](LocalPack const& earlier) { return earlier.id == pack->id; });
        result.imported.push_back(*pack);
        put_pack_record(catalog.packs, std::move(*pack));
    }
    if (result.imported.empty())
        return failure(std::move(*first_error));
    sort_packs_by_name(catalog.packs);
    // Until the catalog is saved, a failure or a crash puts the previous folders back.
    TAMSI_TRY_VOID(save_imported_catalog(files, catalog));
    change.finish_replacements();
    result.catalog = TAMSI_TRY(list_packs(files));
    return result;
}

}
