/*
 * Declares the base that implements the file operations expressible in standard C++, so that a
 * native file system, such as WindowsFileSystem, adds only those that need system calls: reading,
 * durable writing, locking and canonical paths. It declares no data of its own, and its methods
 * are const.
 */
#pragma once

#include "file_system.hpp"

namespace tamsi {

// The file-system operations that the C++ standard library does the same on every system it runs
// on; each native file system derives from this.
class StandardFileSystem : public FileSystem {
public:
    std::optional<FileKind> file_kind(std::filesystem::path const& path, LinkHandling links) const override;
    Result<std::vector<std::filesystem::path>> list_directory(std::filesystem::path const& folder) const override;
    Result<void> create_directories(std::filesystem::path const& folder) const override;
    Result<void> create_directory(std::filesystem::path const& folder) const override;
    Result<std::unique_ptr<OutputFolder>> open_output_folder(std::filesystem::path const& folder) const override;
    // Calls the derived class's read_file and write_file_durably, so their limits and flushing
    // apply to copies too; a change to either changes this.
    Result<void> copy_file(std::filesystem::path const& from, std::filesystem::path const& to, std::uint64_t max_bytes) const override;
    Result<void> rename(std::filesystem::path const& from, std::filesystem::path const& to) const override;
    Result<void> create_symlink(std::filesystem::path const& target, std::filesystem::path const& link) const override;
    Result<std::filesystem::path> read_symlink(std::filesystem::path const& link) const override;
    Result<void> remove_file(std::filesystem::path const& path) const override;
    Result<void> remove_all(std::filesystem::path const& path) const override;
};

}
