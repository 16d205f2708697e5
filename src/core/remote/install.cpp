/*
 * Installs a downloaded cursor pack into the local library so that a failure leaves the previous
 * pack in place. The package is first verified in memory, then its role files are written to a
 * staging folder beside the final one, decoded for their previews and fingerprinted. Only after
 * that does the staging folder replace the pack folder, and the saved catalog makes the change
 * final. StagingCleanup removes the staging folder on each early return up to the exchange.
 */
#include "install.hpp"

#include "catalog/library.hpp"
#include "catalog/library_change.hpp"
#include "cursor/cursor.hpp"

#include <fmt/format.h>

namespace tamsi {

namespace {

// Removes a staging folder when the install fails between staging and the exchange of folders.
class StagingCleanup {
public:
    StagingCleanup(FileSystem const& files, std::filesystem::path path)
        : m_files(files)
        , m_path(std::move(path))
    {
    }
    ~StagingCleanup()
    {
        if (!m_armed)
            return;
        // Best effort: the step's own error is what the user sees.
        (void)m_files.remove_all(m_path);
    }
    // A copy's destructor would remove the folder while the install still works in it.
    StagingCleanup(StagingCleanup const&) = delete;
    StagingCleanup& operator=(StagingCleanup const&) = delete;

    void disarm() { m_armed = false; }

private:
    FileSystem const& m_files;
    std::filesystem::path m_path;
    bool m_armed { true };
};

}

Result<void> install_remote_cursor_pack(FileSystem const& files, InstallRequest const& request)
{
    // Comes before the library change begins, so a bad package is refused without touching the
    // library or holding up others. The archive inside still reads from request.package_bytes.
    VerifiedPackage package = TAMSI_TRY(verify_cursor_package(request));
    RemoteManifest const& manifest = package.manifest;

    // From here to the saved catalog no other process changes the library.
    LibraryChange change = TAMSI_TRY(begin_library_change(files));
    auto root = TAMSI_TRY(library_root(files));
    if (auto created = files.create_directories(root); !created)
        return failure("Could not create cursor library: " + created.error());

    // The pack id's accepted form keeps both names single path components.
    auto staging = root / ("." + request.pack_id + "-downloading");
    auto destination = root / request.pack_id;

    // Removing nothing is no error.
    if (auto removed = files.remove_all(staging); !removed)
        return failure("Could not reset cursor download: " + removed.error());
    if (auto created = files.create_directory(staging); !created)
        return failure("Could not stage cursor download: " + created.error());
    // Declared after `change` and so destroyed before it: the folder is removed while the library
    // change is still held.
    StagingCleanup cleanup(files, staging);

    std::map<std::string, std::filesystem::path> written;
    LocalPack pack;
    for (auto const& [key, role] : manifest.roles) {
        auto bytes = TAMSI_TRY(read_role_file(package.archive, key, role));
        // Verification has fixed the form of role.file, so a dot is there to be found:
        // "roles/arrow.cur" with the key "arrow" gives "arrow.cur".
        std::string file_name = key + role.file.substr(role.file.rfind('.'));
        auto path = staging / file_name;
        auto saved = files.write_file_in_folder(staging, file_name, std::span(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
        if (!saved)
            return failure(fmt::format("Could not save cursor role {}: {}", key, saved.error()));
        DecodedCursor cursor = TAMSI_TRY(decode_cursor_bytes(std::as_bytes(std::span(bytes)), file_name));
        written.emplace(key, path);
        pack.roles.emplace(key, LocalRole { file_name, std::move(cursor.preview), std::move(cursor.hover), cursor.hotspot });
    }

    // Computed from the staged files as read back from disk, so it also covers what the writes
    // above left there.
    auto fingerprint = TAMSI_TRY(pack_fingerprint(files, written));
    if (fingerprint != request.fingerprint)
        return failure("Cursor package fingerprint does not match");

    // Read before the folders are exchanged, so that an unreadable catalog stops the install while
    // the old pack is still in place.
    LocalCatalog catalog = TAMSI_TRY(read_imported_catalog(files));

    pack.id = request.pack_id;
    pack.name = manifest.name;
    pack.folder = request.pack_id;
    pack.author = manifest.author;
    pack.author_url = manifest.author_url;
    // An empty license is recorded as none.
    if (manifest.license && !manifest.license->empty())
        pack.license = manifest.license;
    pack.fingerprint = manifest.fingerprint;
    pack.preview = pack.roles.at("arrow").preview;
    pack.user = true;

    TAMSI_TRY_VOID(change.replace_pack_folder(staging, destination, request.pack_id, pack.fingerprint, "Could not replace downloaded cursor pack: ",
        "Could not finish cursor download: "));
    cleanup.disarm();

    put_pack_record(catalog.packs, std::move(pack));
    sort_packs_by_name(catalog.packs);
    // Until the catalog is saved, a failure or a crash puts the previous folder back.
    TAMSI_TRY_VOID(save_imported_catalog(files, catalog));
    change.finish_replacements();
    return {};
}

}
