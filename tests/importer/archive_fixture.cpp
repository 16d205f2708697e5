/*
 * Packs a list of items into a zip or a compressed tar through libarchive, and can make such a
 * list from a folder on disk. Items are written in list order, with names and link targets handed
 * over as given. The kind alone decides the format, so the caller has to pair the path's ending
 * with it. Failures are reported through gtest assertions, which end the writing but not the
 * calling test.
 */
#include "archive_fixture.hpp"

#include "temp_folder.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <algorithm>
#include <memory>

namespace tamsi::testing {

std::string archive_suffix(ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::Zip:
        return ".zip";
    case ArchiveKind::TarGz:
        return ".tar.gz";
    case ArchiveKind::TarXz:
        return ".tar.xz";
    case ArchiveKind::TarBz2:
        return ".tar.bz2";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

void write_archive(std::filesystem::path const& path, ArchiveKind kind, std::vector<ArchiveItem> const& items)
{
    // The owning pointer frees the writer on each early return that a failed ASSERT makes.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    if (kind == ArchiveKind::Zip) {
        archive_write_set_format_zip(writer.get());
    } else {
        // Tar has no compression of its own, so a filter is added to it. Format and filter must
        // both be set before the file is opened.
        archive_write_set_format_pax_restricted(writer.get());
        if (kind == ArchiveKind::TarGz)
            archive_write_add_filter_gzip(writer.get());
        else if (kind == ArchiveKind::TarXz)
            archive_write_add_filter_xz(writer.get());
        else
            archive_write_add_filter_bzip2(writer.get());
    }
    ASSERT_EQ(archive_write_open_filename(writer.get(), path.c_str()), ARCHIVE_OK) << archive_error_string(writer.get());
    for (auto const& item : items) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.name.c_str());
        archive_entry_set_perm(entry.get(), 0644);
        switch (item.kind) {
        case ArchiveItem::Kind::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The header goes out before the content, so the size has to be known here.
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
            break;
        case ArchiveItem::Kind::Directory:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
            break;
        case ArchiveItem::Kind::SymbolicLink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), item.data.c_str());
            break;
        case ArchiveItem::Kind::HardLink:
            // The entry keeps the regular file type; the target set on the next line is what makes
            // it a link, and no content follows.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), item.data.c_str());
            break;
        case ArchiveItem::Kind::CharacterDevice:
            archive_entry_set_filetype(entry.get(), AE_IFCHR);
            // The device exists only as numbers in the entry, so no node is created on disk.
            archive_entry_set_rdev(entry.get(), makedev(1, 3));
            break;
        case ArchiveItem::Kind::Pipe:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            break;
        }
        ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK) << item.name << ": " << archive_error_string(writer.get());
        // For links, `data` is the target and is already in the header, so only files with content
        // write a body.
        if (item.kind == ArchiveItem::Kind::File && !item.data.empty()) {
            ASSERT_EQ(archive_write_data(writer.get(), item.data.data(), item.data.size()), static_cast<la_ssize_t>(item.data.size()));
        }
    }
    // Closing writes what is still pending, and its errors would go unnoticed if it were left to
    // the free call.
    ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK) << archive_error_string(writer.get());
}

std::vector<ArchiveItem> folder_items(std::filesystem::path const& folder, std::string const& prefix)
{
    std::vector<ArchiveItem> items;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // The prefix is joined as plain text, so it must bring its own slash: "pack/" and
        // "Sub/a.cur" give "pack/Sub/a.cur".
        std::string name = prefix + std::filesystem::relative(entry.path(), folder).generic_string();
        // Links are tested first because is_regular_file follows them. Directories get no item, so
        // empty ones are lost.
        if (entry.is_symlink())
            items.push_back({ name, ArchiveItem::Kind::SymbolicLink, std::filesystem::read_symlink(entry.path()).string() });
        else if (entry.is_regular_file())
            items.push_back({ name, ArchiveItem::Kind::File, read_text_file(entry.path()) });
    }
    std::ranges::sort(items, {}, &ArchiveItem::name);
    return items;
}

}
