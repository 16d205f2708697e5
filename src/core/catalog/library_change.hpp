#pragma once

#include "platform.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tamsi {

// How long a command that changes the library waits for another process's change to end.
inline constexpr std::chrono::milliseconds LIBRARY_LOCK_WAIT { 60'000 };

// The right to change the library (the catalog file, the library root and the scheme backup),
// held by one process at a time for a command's whole read–change–write.
class LibraryChange {
public:
    explicit LibraryChange(std::unique_ptr<FileLock> lock)
        : m_lock(std::move(lock))
    {
    }

    // What earlier, interrupted changes had left and this one removed (or put back), one line each.
    std::vector<std::string> const& removed_leftovers() const { return m_removed_leftovers; }
    void set_removed_leftovers(std::vector<std::string> lines) { m_removed_leftovers = std::move(lines); }

private:
    std::unique_ptr<FileLock> m_lock;
    std::vector<std::string> m_removed_leftovers;
};

// Takes the library's lock ("library.lock" in the app data folder), waiting at most `wait` for
// another process to release it, then clears away what interrupted changes left: staging folders,
// temporary catalog files, and pack folders that no record names and that this program made. A pack
// folder moved aside for a replacement goes back into place when its replacement never arrived.
// What was removed is written to the program's log (standard error), never to a reply.
Result<LibraryChange> begin_library_change(Platform const& platform, std::chrono::milliseconds wait = LIBRARY_LOCK_WAIT);

// The lock alone, without the clean-up: for a change that touches neither catalog nor packs.
Result<LibraryChange> lock_library(Platform const& platform, std::chrono::milliseconds wait = LIBRARY_LOCK_WAIT);

// Puts the complete folder `staging` in the place of `destination` (both in the library root), so
// that a crash at any moment leaves the previous folder or the new one there: an atomic exchange
// where the system has one, else the previous folder moves aside to "." + name + "-replaced" until
// the new one is in place (an interrupted replacement is finished or undone by the next change).
// The staging folder's entries and the root's are flushed to the disk before this returns.
// `replace_error` prefixes a failure to move the previous folder away, `finish_error` any other.
Result<void> replace_pack_folder(Platform const& platform, std::filesystem::path const& staging, std::filesystem::path const& destination,
    std::string_view replace_error, std::string_view finish_error);

}
