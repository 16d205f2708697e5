#include "theme_files.hpp"

namespace tamsi {

namespace {

std::filesystem::path partial_path(std::filesystem::path const& path)
{
    auto partial = path;
    partial += ".tamsi-partial";
    return partial;
}

}

Result<std::optional<std::string>> ThemeFiles::read_if_present(std::filesystem::path const& path) const
{
    if (!exists(path))
        return std::optional<std::string> {};
    return m_platform.read_file(path);
}

Result<void> ThemeFiles::write_atomically(std::filesystem::path const& path, std::string_view bytes) const
{
    TAMSI_TRY_VOID(create_folders(path.parent_path()));
    auto partial = partial_path(path);
    if (auto written = m_platform.write_file_durably(partial, bytes); !written) {
        remove(partial);
        return written;
    }
    return rename(partial, path);
}

Result<void> ThemeFiles::link_atomically(std::filesystem::path const& target, std::filesystem::path const& link) const
{
    TAMSI_TRY_VOID(create_folders(link.parent_path()));
    auto partial = partial_path(link);
    remove(partial);
    std::error_code error;
    std::filesystem::create_symlink(target, partial, error);
    if (error)
        return failure(os_error_text(error));
    return rename(partial, link);
}

Result<void> ThemeFiles::create_folders(std::filesystem::path const& path) const
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        return failure(os_error_text(error));
    return {};
}

Result<void> ThemeFiles::rename(std::filesystem::path const& from, std::filesystem::path const& to) const
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error)
        return failure(os_error_text(error));
    return {};
}

void ThemeFiles::remove(std::filesystem::path const& path) const
{
    std::error_code error;
    // remove_all removes a link itself, never what it points to.
    std::filesystem::remove_all(path, error);
}

std::vector<std::string> ThemeFiles::names_in(std::filesystem::path const& folder) const
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(utf8_from_path(it->path().filename()));
    return names;
}

bool ThemeFiles::is_link(std::filesystem::path const& path) const
{
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

bool ThemeFiles::exists(std::filesystem::path const& path) const
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}
