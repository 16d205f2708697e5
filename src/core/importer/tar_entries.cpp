/*
 * Reads a tar archive held in memory through libarchive, one entry at a time from front to back.
 * The opening function prepares the handle and gives it to the reader, whose next() reports an
 * entry's name, kind and link target. The handle's position is the shared state: read() and skip()
 * both consume content of the entry next() last reached, each continuing where the other stopped.
 */
#include "archive_reader.hpp"

#include <archive.h>
#include <archive_entry.h>

namespace tamsi {

namespace {

struct ArchiveCloser {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

std::string archive_error(archive* reader)
{
    // Null when libarchive has recorded no message.
    char const* text = archive_error_string(reader);
    return text ? text : "the archive cannot be read";
}

class TarEntries final : public ArchiveReader {
public:
    explicit TarEntries(std::unique_ptr<archive, ArchiveCloser> reader)
        : m_reader(std::move(reader))
    {
    }

    Result<std::optional<ArchiveEntry>> next() override
    {
        // What is left of the previous entry is passed by the caller's skip: reading the next header
        // would otherwise decompress it all, unbounded, to throw it away.
        archive_entry* header = nullptr;
        int status = archive_read_next_header(m_reader.get(), &header);
        if (status == ARCHIVE_EOF)
            return std::optional<ArchiveEntry> {};
        // ARCHIVE_WARN, which still yields a usable header, counts as a failure here too.
        if (status != ARCHIVE_OK)
            return failure(archive_error(m_reader.get()));
        ArchiveEntry entry;
        if (char const* name = archive_entry_pathname(header))
            entry.name = name;
        // Asked before the file type: a tar hard link can report itself as a regular file and
        // would then pass for one without content.
        if (char const* target = archive_entry_hardlink(header)) {
            entry.kind = ArchiveEntryKind::Link;
            entry.hard_link = true;
            entry.link_target = target;
            return entry;
        }
        switch (archive_entry_filetype(header)) {
        case AE_IFREG:
            entry.kind = ArchiveEntryKind::File;
            break;
        case AE_IFDIR:
            entry.kind = ArchiveEntryKind::Directory;
            break;
        case AE_IFLNK:
            entry.kind = ArchiveEntryKind::Link;
            if (char const* target = archive_entry_symlink(header))
                entry.link_target = target;
            break;
        default:
            entry.kind = ArchiveEntryKind::Special;
        }
        return entry;
    }

    Result<std::vector<unsigned char>> read(std::size_t limit) override
    {
        std::vector<unsigned char> bytes;
        unsigned char block[65536];
        while (bytes.size() < limit) {
            // Asks for no more than is left of the limit: for 100000 bytes, 65536 and then 34464.
            // A result of exactly `limit` bytes does not tell whether the entry goes on.
            la_ssize_t count = archive_read_data(m_reader.get(), block, std::min(sizeof block, limit - bytes.size()));
            if (count < 0)
                return failure(archive_error(m_reader.get()));
            if (count == 0)
                break;
            bytes.insert(bytes.end(), block, block + count);
        }
        return bytes;
    }

    Result<std::uint64_t> skip(std::uint64_t limit) override
    {
        unsigned char block[65536];
        std::uint64_t skipped = 0;
        // Goes on at equality, so a result above `limit` means the entry holds more than that, and
        // one within it that its end was reached. With a limit of 65536, a 70000-byte entry counts
        // 65536, then 70000.
        while (skipped <= limit) {
            la_ssize_t count = archive_read_data(m_reader.get(), block, sizeof block);
            if (count < 0)
                return failure(archive_error(m_reader.get()));
            if (count == 0)
                break;
            skipped += static_cast<std::uint64_t>(count);
        }
        return skipped;
    }

private:
    std::unique_ptr<archive, ArchiveCloser> m_reader;
};

}

Result<std::unique_ptr<ArchiveReader>> open_tar_entries(std::span<unsigned char const> bytes)
{
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    if (!reader)
        return failure("the archive reader cannot start");
    // Tar in its common dialects only, plain or compressed by the three programs theme sites use.
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    archive_read_support_filter_bzip2(reader.get());
    // libarchive reads `bytes` in place without copying them, so they must outlive the returned
    // reader.
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return failure(archive_error(reader.get()));
    return std::unique_ptr<ArchiveReader>(std::make_unique<TarEntries>(std::move(reader)));
}

}
