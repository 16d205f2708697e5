#include "library.hpp"

#include "catalog_reply.hpp"

#include <algorithm>

namespace tamsi {

namespace {

// The legacy bundled packs are never listed: their folder goes on every listing. Only a real
// folder is removed (not a file or a link of that name), and every failure here is ignored.
void remove_bundled_packs(FileSystem const& files)
{
    if (auto folder = files.app_data_folder()) {
        auto bundled = *folder / "bundled-cursors";
        if (files.file_kind(bundled, LinkHandling::DoNotFollow) == FileKind::Directory)
            (void)files.remove_all(bundled);
    }
}

}

Result<std::filesystem::path> library_root(FileReader const& files)
{
    auto folder = files.app_data_folder();
    if (!folder)
        return failure("Import directory is unavailable: " + folder.error());
    return *folder / "cursor-imports";
}

Result<LocalCatalog> list_packs(FileSystem const& files)
{
    remove_bundled_packs(files);
    return read_imported_catalog(files);
}

Result<ReplyText> list_packs_json(FileSystem const& files)
{
    remove_bundled_packs(files);
    auto catalog = TAMSI_TRY(map_imported_catalog(files));
    if (!catalog)
        return write_local_catalog(LocalCatalog {}, JsonStyle::Compact);
    auto reply = compact_local_catalog(*catalog);
    if (!reply)
        return failure(invalid_catalog_message(reply.error()));
    return reply;
}

}
