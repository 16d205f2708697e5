#pragma once

#include "catalog.hpp"
#include "library_change.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace tamsi {

// What a road into the library calls its staging folders, and the words of its errors. A staging
// folder is named "." + name + `suffix` in the library root; every name ending in a suffix of
// STAGING_KINDS is cleared away by the next change, should a crash leave one behind.
struct StagingKind {
    std::string_view suffix;
    // Prefixes of the errors of creating the library root, removing an earlier staging folder of
    // the name, creating the staging folder, moving the previous pack folder aside, and the rest of
    // putting the staged folder in place.
    std::string_view create_library_error;
    std::string_view reset_error;
    std::string_view create_error;
    std::string_view replace_error;
    std::string_view finish_error;
};

// A folder picked or an archive imported.
inline constexpr StagingKind IMPORT_STAGING { "-importing", "Could not create import directory: ", "Could not reset import staging: ",
    "Could not create imported pack: ", "Could not replace imported pack: ", "Could not finish imported pack: " };
// A package downloaded from the remote catalog.
inline constexpr StagingKind DOWNLOAD_STAGING { "-downloading", "Could not create cursor library: ", "Could not reset cursor download: ",
    "Could not stage cursor download: ", "Could not replace downloaded cursor pack: ", "Could not finish cursor download: " };
inline constexpr StagingKind const* STAGING_KINDS[] = { &IMPORT_STAGING, &DOWNLOAD_STAGING };

// An empty folder in the library root, made under a change's lock, that a pack's files (or an
// import's working files) are written into. It goes when it goes out of scope, however the road
// ends, unless commit_pack() has put it in a pack's place: a failed import or install leaves
// nothing behind.
class StagingFolder {
public:
    // Creates the library root where needed, removes whatever an earlier change left under the
    // name, and makes the folder.
    static Result<StagingFolder> make(FileSystem const& files, LibraryChange& change, std::string_view name, StagingKind const& kind);

    StagingFolder(StagingFolder&& other) noexcept;
    StagingFolder& operator=(StagingFolder&&) = delete;
    StagingFolder(StagingFolder const&) = delete;
    ~StagingFolder();

    std::filesystem::path const& path() const { return m_path; }

    // Puts the folder in the place of the pack folder `pack_id` of the library root, as part of the
    // change: until the change saves the catalog holding the pack's record with `fingerprint`, a
    // failure or a crash puts the previous folder back.
    Result<void> commit_pack(std::string const& pack_id, std::string const& fingerprint);

private:
    StagingFolder(FileSystem const& files, LibraryChange& change, std::filesystem::path root, std::filesystem::path path, StagingKind const& kind);

    FileSystem const* m_files;
    LibraryChange* m_change;
    std::filesystem::path m_root;
    std::filesystem::path m_path;
    StagingKind const* m_kind;
    bool m_owned { true };
};

// The end of every road into the library: the catalog with its new records, sorted by name, saved
// as part of `change`, after which the previous folders of the replaced packs go.
Result<void> save_library_change(FileSystem const& files, LibraryChange& change, LocalCatalog catalog);

}
