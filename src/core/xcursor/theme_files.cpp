/*
 * Carries out the cursor themes' file work through the FileSystem it was built with, held by
 * reference, so that object must outlive it. Both atomic operations take the same path: the parent
 * folder is made, the content or link is created under a partial name, and a rename puts it in
 * place. Failures of these steps go back to the caller, while removal and listing drop theirs.
 */
#include "theme_files.hpp"

namespace tamsi {

namespace {

// Appended to the whole name, `index.theme` becoming `index.theme.tamsi-partial`: the partial
// stays in the target's folder, where a rename need not cross file systems.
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
    return m_files.read_file(path, MAX_SETTINGS_FILE_BYTES);
}

Result<void> ThemeFiles::write_atomically(std::filesystem::path const& path, std::string_view bytes) const
{
    TAMSI_TRY_VOID(create_folders(path.parent_path()));
    auto partial = partial_path(path);
    // Opened without following links, the folder's and the file's own.
    if (auto written = m_files.write_file_in_folder(path.parent_path(), utf8_from_path(partial.filename()), bytes); !written) {
        remove(partial);
        return written;
    }
    return rename(partial, path);
}

Result<void> ThemeFiles::link_atomically(std::filesystem::path const& target, std::filesystem::path const& link) const
{
    TAMSI_TRY_VOID(create_folders(link.parent_path()));
    auto partial = partial_path(link);
    // A symbolic link cannot be created over an existing name, so a partial left by an interrupted
    // run would block each later attempt.
    remove(partial);
    TAMSI_TRY_VOID(m_files.create_symlink(target, partial));
    return rename(partial, link);
}

Result<void> ThemeFiles::create_folders(std::filesystem::path const& path) const
{
    return m_files.create_directories(path);
}

Result<void> ThemeFiles::rename(std::filesystem::path const& from, std::filesystem::path const& to) const
{
    return m_files.rename(from, to);
}

void ThemeFiles::remove(std::filesystem::path const& path) const
{
    // Best effort; remove_all removes a link itself, never what it points to.
    (void)m_files.remove_all(path);
}

std::vector<std::string> ThemeFiles::names_in(std::filesystem::path const& folder) const
{
    std::vector<std::string> names;
    if (auto entries = m_files.list_directory(folder)) {
        for (auto const& entry : *entries)
            names.push_back(utf8_from_path(entry.filename()));
    }
    return names;
}

bool ThemeFiles::is_link(std::filesystem::path const& path) const
{
    return m_files.file_kind(path, LinkHandling::DoNotFollow) == FileKind::Link;
}

bool ThemeFiles::exists(std::filesystem::path const& path) const
{
    // The entry itself is looked at, so a dangling link counts as there.
    return m_files.file_kind(path, LinkHandling::DoNotFollow).has_value();
}

}
