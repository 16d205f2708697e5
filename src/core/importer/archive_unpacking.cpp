#include "archive_unpacking.hpp"

#include "archive_reader.hpp"
#include "remote/package.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

namespace tamsi {

namespace {

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// A link target that names a place on its own, whatever folder the link lies in.
bool is_absolute_target(std::string_view target)
{
    // Any second character ':' counts as a drive, so "C:x" and "a:b" are both absolute. An empty
    // target is grouped with them; joined to the link's folder, it would name that folder itself.
    bool drive = target.size() >= 2 && target[1] == ':';
    return target.empty() || is_separator(target.front()) || drive;
}

// The walked name a link leads to: a symbolic link's target from the link's own folder, a hard
// link's from the archive's root. Nothing when it would leave the archive.
std::optional<std::string> link_destination(ArchiveEntry const& entry, std::string const& walked)
{
    // Walking the stored name the same way add walks entry names makes the result comparable with
    // the names in m_written.
    if (entry.hard_link)
        return walk_entry_name(entry.link_target);
    if (is_absolute_target(entry.link_target))
        return std::nullopt;
    // The folder keeps its slash so the target can be appended directly: link a/b/l with target
    // ../c hands a/b/../c to the walk. A link at the root has an empty folder.
    auto slash = walked.rfind('/');
    std::string folder = slash == std::string::npos ? std::string {} : walked.substr(0, slash + 1);
    return walk_entry_name(folder + entry.link_target);
}

// Whole mebibytes where the size is some, else bytes.
std::string size_text(std::size_t bytes)
{
    return bytes % (1u << 20) == 0 ? fmt::format("{} MiB", bytes >> 20) : fmt::format("{} bytes", bytes);
}

std::filesystem::path relative_path(std::string const& walked)
{
    return path_from_utf8(walked);
}

class Unpacking {
public:
    Unpacking(FileSystem const& files, std::filesystem::path const& staging, OutputFolder const& output, ArchiveLimits const& limits)
        : m_limits(limits)
        , m_file_system(files)
        , m_staging(staging)
        , m_output(output)
    {
    }

    Result<void> add(ArchiveReader& reader, ArchiveEntry const& entry)
    {
        if (++m_entries > m_limits.entries)
            return failure(fmt::format("it holds more than {} entries", m_limits.entries));
        auto walked = walk_entry_name(entry.name);
        if (!walked)
            return failure(fmt::format("{} climbs out of the archive", printable(entry.name)));
        if (static_cast<std::size_t>(std::ranges::count(*walked, '/')) >= m_limits.depth)
            return failure(fmt::format("{} is nested more than {} folders deep", printable(entry.name), m_limits.depth));
        TAMSI_TRY_VOID(add_content(reader, entry, *walked));
        // What the entry holds past what was read (a link's or a folder's hidden data, the rest of
        // a file) is decompressed to reach the next entry: it costs as much as what is written.
        auto skipped = reader.skip(m_limits.total_bytes - m_total);
        if (!skipped)
            return failure(fmt::format("{} cannot be read: {}", printable(entry.name), skipped.error()));
        return count_unpacked(*skipped);
    }

    // Each link inside the archive becomes a copy of the file it leads to, through chains of links
    // too; links to folders or to nothing are left out.
    Result<void> copy_links()
    {
        for (bool progress = true; progress && !m_links.empty();) {
            progress = false;
            for (auto link = m_links.begin(); link != m_links.end();) {
                if (!m_written.contains(link->second)) {
                    ++link;
                    continue;
                }
                // Read back from the staging folder, which holds no link, so memory stays one file.
                auto content = m_file_system.read_file(m_staging / relative_path(link->second), m_limits.entry_bytes);
                if (!content)
                    return failure(fmt::format("{} cannot be read: {}", printable(link->second), content.error()));
                TAMSI_TRY_VOID(write(link->first, std::span(reinterpret_cast<unsigned char const*>(content->data()), content->size())));
                link = m_links.erase(link);
                progress = true;
            }
        }
        return {};
    }

private:
    static std::string printable(std::string const& name)
    {
        // Keeps bytes that are not UTF-8 out of the error texts.
        return is_valid_utf8(name) ? name : std::string("an entry");
    }

    Result<void> add_content(ArchiveReader& reader, ArchiveEntry const& entry, std::string const& walked)
    {
        switch (entry.kind) {
        case ArchiveEntryKind::Special:
            return failure(fmt::format("{} is a device, a pipe or another special file", printable(entry.name)));
        case ArchiveEntryKind::Directory:
            ++m_folder_entries;
            return make_folder(walked);
        case ArchiveEntryKind::Link: {
            auto destination = link_destination(entry, walked);
            if (!destination)
                return failure(fmt::format("{} links outside the archive", printable(entry.name)));
            m_links[walked] = *destination;
            return {};
        }
        case ArchiveEntryKind::File:
            break;
        }
        // Read one byte past the limit to tell a file of exactly the limit from a larger one.
        auto bytes = reader.read(m_limits.entry_bytes + 1);
        if (!bytes)
            return failure(fmt::format("{} cannot be read: {}", printable(entry.name), bytes.error()));
        if (bytes->size() > m_limits.entry_bytes)
            return failure(fmt::format("{} is larger than {}", printable(entry.name), size_text(m_limits.entry_bytes)));
        return write(walked, *bytes);
    }

    // Takes `bytes` decompressed from the archive, or copied within it, from its budget.
    Result<void> count_unpacked(std::uint64_t bytes)
    {
        if (bytes > m_limits.total_bytes - m_total)
            return failure(fmt::format("it unpacks to more than {}", size_text(m_limits.total_bytes)));
        m_total += static_cast<std::size_t>(bytes);
        return {};
    }

    Result<void> make_folder(std::string const& walked)
    {
        std::string path;
        for (std::size_t start = 0; start < walked.size();) {
            auto slash = walked.find('/', start);
            auto end = slash == std::string::npos ? walked.size() : slash;
            path = walked.substr(0, end);
            if (m_folders.insert(path).second) {
                // Each folder counts once, whether an entry names it or a name implies it.
                if (m_entries - m_folder_entries + m_folders.size() > m_limits.entries)
                    return failure(fmt::format("it holds more than {} entries", m_limits.entries));
                if (auto created = m_output.create_directory(relative_path(path)); !created)
                    return failure(fmt::format("{} cannot be written: {}", printable(path), created.error()));
            }
            start = end + 1;
        }
        return {};
    }

    Result<void> write(std::string const& walked, std::span<unsigned char const> bytes)
    {
        if (walked.empty())
            return {};
        TAMSI_TRY_VOID(count_unpacked(bytes.size()));
        if (auto slash = walked.rfind('/'); slash != std::string::npos)
            TAMSI_TRY_VOID(make_folder(walked.substr(0, slash)));
        auto written = m_output.write_file(relative_path(walked), std::span(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
        if (!written)
            return failure(fmt::format("{} cannot be written: {}", printable(walked), written.error()));
        m_written.insert(walked);
        return {};
    }

    ArchiveLimits m_limits;
    FileSystem const& m_file_system;
    std::filesystem::path m_staging;
    OutputFolder const& m_output;
    std::size_t m_entries { 0 };
    std::size_t m_folder_entries { 0 };
    std::size_t m_total { 0 };
    std::set<std::string> m_folders;
    // The walked names of the files written so far.
    std::set<std::string> m_written;
    std::map<std::string, std::string> m_links;
};

bool ends_with_ignoring_case(std::string const& name, std::string_view suffix)
{
    // Only the name is lowered, so `suffix` must be given in lower case.
    return name.size() >= suffix.size() && lower_ascii(name.substr(name.size() - suffix.size())) == suffix;
}

}

std::optional<ArchiveFormat> archive_format(std::filesystem::path const& file)
{
    std::string name = utf8_from_path(file.filename());
    if (ends_with_ignoring_case(name, ".zip"))
        return ArchiveFormat::Zip;
    for (std::string_view suffix : { ".tar", ".tar.gz", ".tgz", ".tar.xz", ".txz", ".tar.bz2", ".tbz2", ".tbz" }) {
        if (ends_with_ignoring_case(name, suffix))
            return ArchiveFormat::Tar;
    }
    return std::nullopt;
}

Result<void> unpack_archive(FileSystem const& files, std::filesystem::path const& file, ArchiveFormat format, std::filesystem::path const& staging,
    ArchiveLimits const& limits)
{
    auto mapped = TAMSI_TRY(files.map_file(file, MAX_ARCHIVE_FILE_BYTES));
    std::span bytes(reinterpret_cast<unsigned char const*>(mapped.bytes.data()), mapped.bytes.size());
    auto reader = TAMSI_TRY(format == ArchiveFormat::Zip ? open_zip_entries(bytes) : open_tar_entries(bytes));
    auto output = TAMSI_TRY(files.open_output_folder(staging));
    Unpacking unpacking(files, staging, *output, limits);
    for (;;) {
        auto entry = TAMSI_TRY(reader->next());
        if (!entry)
            break;
        TAMSI_TRY_VOID(unpacking.add(*reader, *entry));
    }
    return unpacking.copy_links();
}

}
