#include "standard_file_system.hpp"

namespace tamsi {

namespace {

// The operation's error_code as the seam's error text.
Result<void> result_of(std::error_code const& error)
{
    if (error)
        return failure(os_error_text(error));
    return {};
}

}

std::optional<FileKind> StandardFileSystemPlatform::file_kind(std::filesystem::path const& path, LinkHandling links) const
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

Result<std::vector<std::filesystem::path>> StandardFileSystemPlatform::list_directory(std::filesystem::path const& folder) const
{
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    if (error)
        return failure(os_error_text(error));
    return entries;
}

Result<void> StandardFileSystemPlatform::create_directories(std::filesystem::path const& folder) const
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return result_of(error);
}

Result<void> StandardFileSystemPlatform::create_directory(std::filesystem::path const& folder) const
{
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    return result_of(error);
}

Result<void> StandardFileSystemPlatform::copy_file(std::filesystem::path const& from, std::filesystem::path const& to) const
{
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return result_of(error);
}

Result<void> StandardFileSystemPlatform::rename(std::filesystem::path const& from, std::filesystem::path const& to) const
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return result_of(error);
}

Result<void> StandardFileSystemPlatform::create_symlink(std::filesystem::path const& target, std::filesystem::path const& link) const
{
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return result_of(error);
}

Result<void> StandardFileSystemPlatform::remove_file(std::filesystem::path const& path) const
{
    std::error_code error;
    std::filesystem::remove(path, error);
    return result_of(error);
}

Result<void> StandardFileSystemPlatform::remove_all(std::filesystem::path const& path) const
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return result_of(error);
}

}
