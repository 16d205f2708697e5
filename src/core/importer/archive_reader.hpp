#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamsi {

enum class ArchiveEntryKind {
    File,
    Directory,
    // A symbolic or hard link to another name, given in `link_target`.
    Link,
    // A device, a pipe, a socket or anything else no pack holds.
    Special,
};

struct ArchiveEntry {
    // The stored name, byte for byte.
    std::string name;
    ArchiveEntryKind kind { ArchiveEntryKind::File };
    // For a symbolic link, its content; for a hard link, the stored name of the entry it repeats.
    std::string link_target;
    bool hard_link { false };
};

// The entries of an archive held in memory, one after the other. Error texts are the reading
// library's own.
class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;
    // The next entry, or nothing after the last.
    virtual Result<std::optional<ArchiveEntry>> next() = 0;
    // The content of the entry `next` gave last, stopping after at most `limit` bytes.
    virtual Result<std::vector<unsigned char>> read(std::size_t limit) = 0;
    // Passes over what is left of that entry's content, at most `limit` bytes and one more, and
    // gives how many bytes it decompressed to do so: 0 where the format reaches the next entry
    // without decompressing this one's content. A link's or a folder's hidden content counts.
    virtual Result<std::uint64_t> skip(std::uint64_t limit) = 0;
};

// A ZIP archive through the package reader; `bytes` must outlive the reader.
Result<std::unique_ptr<ArchiveReader>> open_zip_entries(std::span<unsigned char const> bytes);

// A tar archive, plain or compressed with gzip, xz or bzip2; `bytes` must outlive the reader.
// Only some systems' builds can read them: elsewhere this fails with a reason.
Result<std::unique_ptr<ArchiveReader>> open_tar_entries(std::span<unsigned char const> bytes);

}
