#include "library.hpp"

namespace tamsi {

Result<std::filesystem::path> library_root(Platform const& platform)
{
    auto folder = platform.app_data_folder();
    if (!folder)
        return failure("Import directory is unavailable: " + folder.error());
    return *folder / "cursor-imports";
}

Result<LocalCatalog> list_packs(Platform const& platform)
{
    // The legacy bundled packs are never listed: their folder goes on every listing. Only a real
    // folder is removed (not a file or a link of that name), and every failure here is ignored.
    if (auto folder = platform.app_data_folder()) {
        auto bundled = *folder / "bundled-cursors";
        if (platform.file_kind(bundled, LinkHandling::DoNotFollow) == FileKind::Directory)
            (void)platform.remove_all(bundled);
    }
    return read_imported_catalog(platform);
}

}
