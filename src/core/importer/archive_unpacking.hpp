#pragma once

#include "file_system.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tamsi {

// What one archive may hold. A cursor pack is a few dozen files of a few hundred kilobytes; these
// leave room for many packs in one archive while keeping a bomb's cost bounded.
inline constexpr std::size_t MAX_ARCHIVE_ENTRIES = 4096;
inline constexpr std::size_t MAX_ARCHIVE_ENTRY_BYTES = 16u << 20;
inline constexpr std::size_t MAX_ARCHIVE_TOTAL_BYTES = 256u << 20;
// Themes lie a few folders down; nothing a pack holds is nested deeper than this.
inline constexpr std::size_t MAX_ARCHIVE_DEPTH = 32;
// The largest archive file read: what unpacks within the total, with room for every entry's headers.
inline constexpr std::uint64_t MAX_ARCHIVE_FILE_BYTES = MAX_ARCHIVE_TOTAL_BYTES + MAX_ARCHIVE_ENTRIES * std::uint64_t { 4096 };

struct ArchiveLimits {
    std::size_t entries { MAX_ARCHIVE_ENTRIES };
    std::size_t entry_bytes { MAX_ARCHIVE_ENTRY_BYTES };
    // Every decompressed byte of the entries' content, read or passed over, and every copy of a
    // linked file.
    std::size_t total_bytes { MAX_ARCHIVE_TOTAL_BYTES };
    // Folders in a name, the file's own name included; every folder a name implies counts as an entry.
    std::size_t depth { MAX_ARCHIVE_DEPTH };
};

enum class ArchiveFormat {
    Zip,
    // Plain, or compressed with gzip, xz or bzip2.
    Tar,
};

// The archive format a file's name announces (.zip, .tar, .tar.gz, .tgz, .tar.xz, .txz, .tar.bz2,
// .tbz2, any case), or nothing for any other name.
std::optional<ArchiveFormat> archive_format(std::filesystem::path const& file);

// Writes the regular files and folders of the archive `file` into `staging`, an existing empty
// folder, and nothing anywhere else. Names are walked as package entry names are (drive and root
// prefixes dropped). Refused: a name holding a NUL or climbing above the archive's root; a device, pipe or
// other special file; a link whose target is absolute or climbs out of the archive; more entries
// (folders that names imply included), a deeper name, a larger entry or more bytes in all than
// `limits`, where the content of links and folders that is passed over counts as well. A link to a file inside the archive
// is written as a copy of that file, never as a link. The error says which entry and why.
Result<void> unpack_archive(FileSystem const& files, std::filesystem::path const& file, ArchiveFormat format, std::filesystem::path const& staging,
    ArchiveLimits const& limits = {});

}
