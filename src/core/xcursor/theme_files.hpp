#pragma once

#include "file_system.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// The largest settings file read: a theme's index.theme, kcminputrc, ~/.Xresources, the program's
// own backups. Real ones hold a few lines.
inline constexpr std::uint64_t MAX_SETTINGS_FILE_BYTES = 1u << 20;

// The file operations of cursor themes. Every file and link is made under a temporary name and
// renamed into place, so a crash leaves either the old or the new one, never half of one.
// Errors are the system's text.
class ThemeFiles {
public:
    explicit ThemeFiles(FileSystem const& files)
        : m_files(files)
    {
    }

    // The content, or nothing when no file is there; a file larger than MAX_SETTINGS_FILE_BYTES is an error.
    Result<std::optional<std::string>> read_if_present(std::filesystem::path const& path) const;
    // Writes `bytes` durably under a temporary name beside `path`, then renames it over `path`;
    // neither the folder nor the file is followed if it is a link.
    Result<void> write_atomically(std::filesystem::path const& path, std::string_view bytes) const;
    // A symbolic link at `link` to `target`, replacing whatever link or file was there.
    Result<void> link_atomically(std::filesystem::path const& target, std::filesystem::path const& link) const;
    Result<void> create_folders(std::filesystem::path const& path) const;
    Result<void> rename(std::filesystem::path const& from, std::filesystem::path const& to) const;
    // Best effort: a file, a link (never what it points to) or a folder with everything in it.
    void remove(std::filesystem::path const& path) const;
    // The names in a folder; none when it cannot be read.
    std::vector<std::string> names_in(std::filesystem::path const& folder) const;
    bool is_link(std::filesystem::path const& path) const;
    bool exists(std::filesystem::path const& path) const;

private:
    FileSystem const& m_files;
};

}
