#include "library.hpp"

#include "catalog_reply.hpp"

#include <algorithm>

namespace tamsi {

namespace {

// The legacy bundled packs are never listed: their folder goes on every listing. Only a real
// folder is removed (not a file or a link of that name), and every failure here is ignored.
void remove_bundled_packs(Platform const& platform)
{
    if (auto folder = platform.app_data_folder()) {
        auto bundled = *folder / "bundled-cursors";
        if (platform.file_kind(bundled, LinkHandling::DoNotFollow) == FileKind::Directory)
            (void)platform.remove_all(bundled);
    }
}

}

bool path_lies_under(std::filesystem::path const& inner, std::filesystem::path const& outer)
{
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

Result<std::filesystem::path> library_root(Platform const& platform)
{
    auto folder = platform.app_data_folder();
    if (!folder)
        return failure("Import directory is unavailable: " + folder.error());
    return *folder / "cursor-imports";
}

Result<LocalCatalog> list_packs(Platform const& platform)
{
    remove_bundled_packs(platform);
    return read_imported_catalog(platform);
}

Result<ReplyText> list_packs_json(Platform const& platform)
{
    remove_bundled_packs(platform);
    auto catalog = TAMSI_TRY(map_imported_catalog(platform));
    if (!catalog)
        return write_local_catalog(LocalCatalog {}, JsonStyle::Compact);
    auto reply = compact_local_catalog(*catalog);
    if (!reply)
        return failure(invalid_catalog_message(reply.error()));
    return reply;
}

}
