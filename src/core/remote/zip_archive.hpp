#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace tamsi {

enum class ZipEntryKind {
    File,
    Directory,
    SymbolicLink,
};

struct ZipEntryInfo {
    // The stored name, byte for byte (no code page conversion), NUL bytes included.
    std::string name;
    std::uint64_t declared_size { 0 };
    ZipEntryKind kind { ZipEntryKind::File };
};

enum class ZipHeaderCheck {
    // Every entry's local header must repeat what the central directory says of it, as the
    // packages this program builds do.
    LocalAgreesWithCentral,
    // The central directory alone describes the entries: archives written as a stream keep sizes
    // and checksums out of the local headers. Reads still check each entry's checksum.
    CentralOnly,
};

// A read-only ZIP archive over bytes in memory, which must outlive it. Error texts are libzip's.
// Only Stored and Deflate entries without encryption can be opened.
class ZipArchive {
public:
    static Result<ZipArchive> open(std::span<unsigned char const> bytes, ZipHeaderCheck check = ZipHeaderCheck::LocalAgreesWithCentral);

    std::uint64_t entry_count() const;
    Result<ZipEntryInfo> entry_info(std::uint64_t index) const;
    // The index of the entry whose stored name is exactly `name`, if any.
    std::optional<std::uint64_t> find_exact(std::string_view name) const;

    // Checks that an entry can be read: its method, its encryption and its local header.
    Result<void> check_readable(std::uint64_t index) const;
    // Reads at most `limit` decompressed bytes of an entry. A CRC mismatch at the end is a failure.
    Result<std::vector<unsigned char>> read(std::uint64_t index, std::size_t limit) const;

private:
    struct Closer {
        void operator()(zip* archive) const;
    };

    ZipArchive(zip* archive, std::vector<std::string> raw_names)
        : m_archive(archive)
        , m_raw_names(std::move(raw_names))
    {
    }

    std::unique_ptr<zip, Closer> m_archive;
    // The stored names as the central directory holds them, with their full length. libzip hands
    // out names as C strings, which end at the first NUL byte.
    std::vector<std::string> m_raw_names;
};

}
