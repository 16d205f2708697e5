#include "zip_archive.hpp"

#include "util/byte_reader.hpp"

#include <zip.h>

#include <algorithm>

namespace tamsi {

namespace {

std::string error_text(zip_error_t* error)
{
    // The returned string is a copy, so callers must take it before zip_error_fini releases the
    // text.
    return zip_error_strerror(error);
}

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

using ZipFile = std::unique_ptr<zip_file_t, FileCloser>;

// The names of the central directory's records, in order; empty when the directory cannot be
// walked plainly (such as a ZIP64 archive), in which case libzip's names stand.
std::vector<std::string> central_directory_names(std::span<unsigned char const> archive)
{
    constexpr std::size_t END_RECORD_SIZE = 22;
    constexpr std::size_t CENTRAL_RECORD_SIZE = 46;
    constexpr std::uint32_t END_RECORD_SIGNATURE = 0x06054b50;
    constexpr std::uint32_t CENTRAL_RECORD_SIGNATURE = 0x02014b50;
    auto bytes = std::as_bytes(archive);
    if (bytes.size() < END_RECORD_SIZE)
        return {};
    // The end record sits in the last 22 bytes plus at most a 65,535-byte comment.
    std::size_t lowest = bytes.size() - std::min<std::size_t>(bytes.size(), END_RECORD_SIZE + 65535);
    for (std::size_t at = bytes.size() - END_RECORD_SIZE + 1; at-- > lowest;) {
        if (ByteReader(bytes, at).u32() != END_RECORD_SIGNATURE)
            continue;
        // Disk numbers (two u16) and this disk's record count go unread.
        ByteReader end(bytes, at + 10);
        std::size_t count = end.u16();
        end.u32(); // The directory's size.
        std::size_t offset = end.u32();
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) {
            // Signature, then 24 bytes of versions, flags, method, times, CRC and sizes.
            ByteReader record(bytes, offset);
            bool central = record.u32() == CENTRAL_RECORD_SIGNATURE;
            ByteReader lengths(bytes, offset + 28);
            std::size_t name_length = lengths.u16();
            std::size_t extra_length = lengths.u16();
            std::size_t comment_length = lengths.u16();
            if (!central || !record.ok() || !lengths.ok() || bytes.size() - offset < CENTRAL_RECORD_SIZE)
                return {};
            std::size_t size = CENTRAL_RECORD_SIZE + name_length + extra_length + comment_length;
            if (bytes.size() - offset < size)
                return {};
            names.emplace_back(reinterpret_cast<char const*>(archive.data() + offset + CENTRAL_RECORD_SIZE), name_length);
            offset += size;
        }
        return names;
    }
    return {};
}

}

void ZipArchive::Closer::operator()(zip* archive) const
{
    // Discarding frees the archive without writing anything, unlike zip_close, which would try to
    // commit changes.
    zip_discard(archive);
}

Result<ZipArchive> ZipArchive::open(std::span<unsigned char const> bytes, ZipHeaderCheck check)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the buffer with the caller: libzip reads from it in place and does
    // not free it.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        std::string text = error_text(&error);
        zip_error_fini(&error);
        return failure(text);
    }
    int flags = ZIP_RDONLY | (check == ZipHeaderCheck::LocalAgreesWithCentral ? ZIP_CHECKCONS : 0);
    zip_t* archive = zip_open_from_source(source, flags, &error);
    if (!archive) {
        // libzip takes over the source only when the open succeeds, so after a failure it is still
        // ours to free.
        zip_source_free(source);
        std::string text = error_text(&error);
        zip_error_fini(&error);
        return failure(text);
    }
    zip_error_fini(&error);
    auto names = central_directory_names(bytes);
    // Names are matched to entries by position alone. If the counts differ, the whole list is
    // dropped, and entry_info takes libzip's name for every entry.
    if (names.size() != static_cast<std::size_t>(zip_get_num_entries(archive, 0)))
        names.clear();
    return ZipArchive(archive, std::move(names));
}

std::uint64_t ZipArchive::entry_count() const
{
    return static_cast<std::uint64_t>(zip_get_num_entries(m_archive.get(), 0));
}

namespace {

// An entry made on a Unix system keeps its st_mode in the upper half of its external attributes.
// These are the Unix file-type bits whatever system reads the archive.
constexpr zip_uint32_t UNIX_FILE_TYPE = 0170000;
constexpr zip_uint32_t UNIX_SYMBOLIC_LINK = 0120000;
constexpr zip_uint32_t UNIX_DIRECTORY = 0040000;

}

Result<ZipEntryInfo> ZipArchive::entry_info(std::uint64_t index) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive.get(), index, ZIP_FL_ENC_RAW, &stat) != 0)
        return failure(zip_strerror(m_archive.get()));
    ZipEntryInfo info;
    if (index < m_raw_names.size()) {
        info.name = m_raw_names[index];
    } else if (char const* raw = zip_get_name(m_archive.get(), index, ZIP_FL_ENC_RAW)) {
        info.name = raw;
    }
    info.declared_size = stat.size;
    if (!info.name.empty() && (info.name.back() == '/' || info.name.back() == '\\'))
        info.kind = ZipEntryKind::Directory;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_archive.get(), index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
        auto mode = (attributes >> 16) & UNIX_FILE_TYPE;
        if (mode == UNIX_SYMBOLIC_LINK)
            info.kind = ZipEntryKind::SymbolicLink;
        else if (mode == UNIX_DIRECTORY)
            info.kind = ZipEntryKind::Directory;
    }
    return info;
}

std::optional<std::uint64_t> ZipArchive::find_exact(std::string_view name) const
{
    // zip_name_locate compares C strings; a name with a NUL byte can never match a stored name.
    if (name.find('\0') != std::string_view::npos)
        return std::nullopt;
    zip_int64_t index = zip_name_locate(m_archive.get(), std::string(name).c_str(), ZIP_FL_ENC_RAW);
    if (index < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

namespace {

// Opens an entry for reading after the checks every read needs, and gives its stat too.
Result<ZipFile> open_entry(zip_t* archive, std::uint64_t index, zip_stat_t& stat)
{
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0)
        return failure(zip_strerror(archive));
    // libzip can read more methods than the package format allows (bzip2, xz, zstd).
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)
        return failure("Compression method not supported");
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        return failure("Encryption method not supported");
    ZipFile file(zip_fopen_index(archive, index, 0));
    if (!file)
        return failure(zip_strerror(archive));
    return file;
}

}

Result<void> ZipArchive::check_readable(std::uint64_t index) const
{
    zip_stat_t stat;
    // The opened entry is closed again at once; its contents, and so its checksum, are not read.
    TAMSI_TRY_VOID(open_entry(m_archive.get(), index, stat));
    return {};
}

Result<std::vector<unsigned char>> ZipArchive::read(std::uint64_t index, std::size_t limit) const
{
    zip_stat_t stat;
    ZipFile file = TAMSI_TRY(open_entry(m_archive.get(), index, stat));
    // The declared size is only a hint, bounded by the limit: a lying header cannot make this
    // allocate more than the caller allows.
    std::vector<unsigned char> bytes;
    // The extra byte leaves room for the read that reports the end of the entry, so a correct size
    // needs no growth: 100 declared bytes under a limit of 1000 give a buffer of 101.
    bytes.resize(std::min<std::uint64_t>(limit, (stat.valid & ZIP_STAT_SIZE) ? stat.size + 1 : 65536));
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // Reaching the limit ends the read without an error and before the end of the entry is
            // seen. A result of exactly `limit` bytes may therefore be only the start of a longer
            // entry.
            if (bytes.size() >= limit)
                break;
            bytes.resize(std::min<std::size_t>(limit, bytes.size() * 2));
        }
        zip_int64_t count = zip_fread(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0)
            return failure(zip_file_strerror(file.get()));
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

}
