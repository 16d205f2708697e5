/*
 * Implements the portable file operations on std::filesystem and std::ofstream. The library calls
 * take an error_code, so a system failure comes back as a failed Result with the system's text
 * rather than as an exception. Output folders are handed out as objects that keep the folder's
 * path and resolve relative names against it. Copying is built on read_file and
 * write_file_durably, which are not implemented here.
 */
#include "standard_file_system.hpp"

#include <cerrno>
#include <fstream>

namespace tamsi {

namespace {

// The operation's error_code as the seam's error text.
Result<void> result_of(std::error_code const& error)
{
    if (error)
        return failure(os_error_text(error));
    return {};
}

// Joins each relative path to the folder's own, which the system then walks in full.
class PathOutputFolder final : public OutputFolder {
public:
    explicit PathOutputFolder(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }

    Result<void> create_directory(std::filesystem::path const& relative) const override
    {
        std::error_code error;
        std::filesystem::create_directory(m_folder / relative, error);
        return result_of(error);
    }

    Result<void> write_file(std::filesystem::path const& relative, std::span<char const> bytes) const override
    {
        // The stream reports only that it failed, not why. Clearing errno first keeps an older
        // error from being taken for the reason; if nothing sets it, EIO stands in.
        errno = 0;
        std::ofstream file(m_folder / relative, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the stream's buffer, so a write that fails only then still shows in the
        // check below.
        file.close();
        if (!file)
            return failure(os_error_text(errno != 0 ? errno : EIO));
        return {};
    }

private:
    std::filesystem::path m_folder;
};

}

// Nothing is also the answer when the query itself fails, such as for a folder that may not be
// searched, so it does not prove that the path is free. A link whose target is missing gives
// nothing under Follow, but Link otherwise.
std::optional<FileKind> StandardFileSystem::file_kind(std::filesystem::path const& path, LinkHandling links) const
{
    std::error_code error;
    auto status = links == LinkHandling::Follow ? std::filesystem::status(path, error) : std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status))
        return std::nullopt;
    switch (status.type()) {
    case std::filesystem::file_type::regular:
        return FileKind::RegularFile;
    case std::filesystem::file_type::directory:
        return FileKind::Directory;
    case std::filesystem::file_type::symlink:
        return FileKind::Link;
    default:
        return FileKind::Other;
    }
}

Result<std::vector<std::filesystem::path>> StandardFileSystem::list_directory(std::filesystem::path const& folder) const
{
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    // A failed step turns the iterator into the end one, so the loop's end alone does not mean
    // success: the error is checked afterwards, and a partial list is dropped. The order of the
    // entries is unspecified.
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    if (error)
        return failure(os_error_text(error));
    return entries;
}

Result<void> StandardFileSystem::create_directories(std::filesystem::path const& folder) const
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return result_of(error);
}

// The parent must exist already, unlike with create_directories; a folder that is already there is
// no error in either.
Result<void> StandardFileSystem::create_directory(std::filesystem::path const& folder) const
{
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    return result_of(error);
}

Result<std::unique_ptr<OutputFolder>> StandardFileSystem::open_output_folder(std::filesystem::path const& folder) const
{
    std::error_code error;
    // This follows links, so a link to a folder is accepted.
    auto status = std::filesystem::status(folder, error);
    if (!error && !std::filesystem::exists(status))
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    else if (!error && !std::filesystem::is_directory(status))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        return failure(os_error_text(error));
    return std::unique_ptr<OutputFolder>(std::make_unique<PathOutputFolder>(folder));
}

Result<void> StandardFileSystem::copy_file(std::filesystem::path const& from, std::filesystem::path const& to, std::uint64_t max_bytes) const
{
    // Through the seam's own read and write rather than the library's copy, which reports a copy
    // cut short by a full disk as an input/output error and flushes nothing.
    auto content = read_file(from, max_bytes);
    if (!content)
        return failure(content.error());
    // Reached only after the whole source was read within max_bytes, so a missing or too large
    // source leaves the destination untouched.
    return write_file_durably(to, *content);
}

Result<void> StandardFileSystem::rename(std::filesystem::path const& from, std::filesystem::path const& to) const
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return result_of(error);
}

// The target is stored as given and need not exist; a relative one is resolved from the link's own
// folder.
Result<void> StandardFileSystem::create_symlink(std::filesystem::path const& target, std::filesystem::path const& link) const
{
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return result_of(error);
}

Result<std::filesystem::path> StandardFileSystem::read_symlink(std::filesystem::path const& link) const
{
    std::error_code error;
    auto target = std::filesystem::read_symlink(link, error);
    if (error)
        return failure(os_error_text(error));
    return target;
}

// A path that does not exist counts as success, and a link is removed itself, not its target.
Result<void> StandardFileSystem::remove_file(std::filesystem::path const& path) const
{
    std::error_code error;
    std::filesystem::remove(path, error);
    return result_of(error);
}

// Links inside the tree are removed without being followed. A failure part way leaves what was
// already deleted gone.
Result<void> StandardFileSystem::remove_all(std::filesystem::path const& path) const
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return result_of(error);
}

}
