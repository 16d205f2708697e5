#include "archive_reader.hpp"

#include "remote/zip_archive.hpp"

namespace tamsi {

namespace {

// A symbolic link's content is its target; no real one is longer than a path.
constexpr std::size_t MAX_LINK_TARGET_BYTES = 4096;

class ZipEntries final : public ArchiveReader {
public:
    explicit ZipEntries(ZipArchive archive)
        : m_archive(std::move(archive))
    {
    }

    Result<std::optional<ArchiveEntry>> next() override
    {
        if (m_next >= m_archive.entry_count())
            return std::optional<ArchiveEntry> {};
        // The position moves before the entry is inspected, so the read() below already means this
        // entry, and a call after a failure goes on with the following one.
        m_current = m_next++;
        auto info = TAMSI_TRY(m_archive.entry_info(m_current));
        ArchiveEntry entry;
        entry.name = std::move(info.name);
        switch (info.kind) {
        case ZipEntryKind::File:
            entry.kind = ArchiveEntryKind::File;
            break;
        case ZipEntryKind::Directory:
            entry.kind = ArchiveEntryKind::Directory;
            break;
        case ZipEntryKind::SymbolicLink: {
            entry.kind = ArchiveEntryKind::Link;
            auto target = TAMSI_TRY(read(MAX_LINK_TARGET_BYTES));
            entry.link_target.assign(target.begin(), target.end());
            break;
        }
        }
        return entry;
    }

    Result<std::vector<unsigned char>> read(std::size_t limit) override
    {
        TAMSI_TRY_VOID(m_archive.check_readable(m_current));
        return m_archive.read(m_current, limit);
    }

    // Entries are found through the central directory: nothing is decompressed to pass one.
    Result<std::uint64_t> skip(std::uint64_t) override { return std::uint64_t { 0 }; }

private:
    ZipArchive m_archive;
    std::uint64_t m_next { 0 };
    std::uint64_t m_current { 0 };
};

}

Result<std::unique_ptr<ArchiveReader>> open_zip_entries(std::span<unsigned char const> bytes)
{
    // Users' archives come from every kind of zip writer, streaming ones included.
    auto archive = TAMSI_TRY(ZipArchive::open(bytes, ZipHeaderCheck::CentralOnly));
    return std::unique_ptr<ArchiveReader>(std::make_unique<ZipEntries>(std::move(archive)));
}

}
