#pragma once

#include "file_system.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// How long a command that changes the library waits for another process's change to end.
inline constexpr std::chrono::milliseconds LIBRARY_LOCK_WAIT { 60'000 };

// The file in the app data folder that lists the pack folders being replaced, from before the first
// folder moves until the catalog that names the new ones is saved.
inline constexpr char const REPLACEMENTS_FILE_NAME[] = "pack-replacements.json";

// The right to change the library (the catalog file, the library root and the scheme backup),
// held by one process at a time for a command's whole read–change–write.
//
// A pack folder replaced through it keeps the previous folder aside, and a record of both in
// REPLACEMENTS_FILE_NAME, until finish_replacements() once the catalog naming the new folders is
// saved. A change that ends without that puts the previous folders back, and so does the next
// change after a crash: a pack's record and its files always agree, the old with the old or the new
// with the new.
class LibraryChange {
public:
    LibraryChange(FileSystem const& files, std::filesystem::path app_data, std::unique_ptr<FileLock> lock);
    LibraryChange(LibraryChange&&) noexcept = default;
    LibraryChange& operator=(LibraryChange&&) = delete;
    ~LibraryChange();

    // What earlier, interrupted changes had left and this one removed (or put back), one line each.
    std::vector<std::string> const& removed_leftovers() const { return m_removed_leftovers; }
    void set_removed_leftovers(std::vector<std::string> lines) { m_removed_leftovers = std::move(lines); }

    // Puts the complete folder `staging` in the place of `destination` (both in the library root)
    // for the pack `pack_id`, whose new record will carry `fingerprint`. The staging folder's entries
    // and the root's are flushed to the disk before this returns. `replace_error` prefixes a failure
    // to move the previous folder away, `finish_error` any other.
    Result<void> replace_pack_folder(std::filesystem::path const& staging, std::filesystem::path const& destination, std::string const& pack_id,
        std::string const& fingerprint, std::string_view replace_error, std::string_view finish_error);

    // Removes the previous folders of every replacement, once the catalog that names the new ones is saved.
    void finish_replacements();

private:
    FileSystem const* m_files;
    std::filesystem::path m_app_data;
    std::unique_ptr<FileLock> m_lock;
    std::vector<std::string> m_removed_leftovers;
    bool m_replacing { false };
};

// Takes the library's lock ("library.lock" in the app data folder), waiting at most `wait` for
// another process to release it, then settles replacements that a crash interrupted: finished where
// the catalog names the new folder, undone everywhere else.
Result<LibraryChange> lock_library(FileSystem const& files, std::chrono::milliseconds wait = LIBRARY_LOCK_WAIT);

// lock_library, then clears away what interrupted changes left: staging folders, temporary catalog
// files, and pack folders that no record resolves to and that this program made. What was removed
// is written to the program's log (standard error), never to a reply.
Result<LibraryChange> begin_library_change(FileSystem const& files, std::chrono::milliseconds wait = LIBRARY_LOCK_WAIT);

}
