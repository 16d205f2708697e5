/*
 * Installs a pack in steps where each must succeed before the next starts, and the first failure
 * is returned. The package is first verified in memory, so a bad one costs no lock and no disk
 * write. Role files then go to a staging folder, and the fingerprint is worked out from those
 * files before the folder is committed and the catalog saved. The library change is opened before
 * staging and handed to the final save.
 */
#include "install.hpp"

#include "catalog/library.hpp"
#include "catalog/pack_staging.hpp"
#include "cursor/cursor.hpp"

#include <fmt/format.h>

namespace tamsi {

Result<void> install_remote_cursor_pack(FileSystem const& files, InstallRequest const& request)
{
    VerifiedPackage package = TAMSI_TRY(verify_cursor_package(request));
    RemoteManifest const& manifest = package.manifest;

    // From here to the saved catalog no other process changes the library.
    LibraryChange change = TAMSI_TRY(begin_library_change(files));
    // The pack id's accepted form keeps the staging folder's name a single path component.
    StagingFolder staging_folder = TAMSI_TRY(StagingFolder::make(files, change, request.pack_id, DOWNLOAD_STAGING));
    auto const& staging = staging_folder.path();

    std::map<std::string, std::filesystem::path> written;
    LocalPack pack;
    for (auto const& [key, role] : manifest.roles) {
        auto bytes = TAMSI_TRY(read_role_file(package.archive, key, role));
        // Keeps the extension and drops the folder: key "arrow" with "roles/arrow.cur" becomes
        // "arrow.cur". A dot is sure to be found, because verification refuses a role file without
        // an extension.
        std::string file_name = key + role.file.substr(role.file.rfind('.'));
        auto path = staging / file_name;
        auto saved = files.write_file_in_folder(staging, file_name, std::span(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
        if (!saved)
            return failure(fmt::format("Could not save cursor role {}: {}", key, saved.error()));
        DecodedCursor cursor = TAMSI_TRY(decode_cursor_bytes(std::as_bytes(std::span(bytes)), file_name));
        written.emplace(key, path);
        pack.roles.emplace(key, LocalRole { file_name, std::move(cursor.preview), std::move(cursor.hover), cursor.hotspot });
    }

    // Hashes the staged files as read back from disk, so the check covers what was written and not
    // just what the archive held.
    auto fingerprint = TAMSI_TRY(pack_fingerprint(files, written));
    if (fingerprint != request.fingerprint)
        return failure("Cursor package fingerprint does not match");

    LocalCatalog catalog = TAMSI_TRY(read_imported_catalog(files));

    pack.id = request.pack_id;
    pack.name = manifest.name;
    pack.folder = request.pack_id;
    pack.author = manifest.author;
    pack.author_url = manifest.author_url;
    if (manifest.license && !manifest.license->empty())
        pack.license = manifest.license;
    pack.fingerprint = manifest.fingerprint;
    pack.preview = pack.roles.at("arrow").preview;
    pack.user = true;

    // The folder goes in place before the catalog names it, so a failed commit saves no record.
    // This must also come before the next line, which moves `pack` away.
    TAMSI_TRY_VOID(staging_folder.commit_pack(request.pack_id, pack.fingerprint));
    put_pack_record(catalog.packs, std::move(pack));
    return save_library_change(files, change, std::move(catalog));
}

}
