#include "posix_descriptors.hpp"
#include "posix_process.hpp"
#include "standard_file_system.hpp"
#include "large_buffer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tamsi {

namespace {

// Opening a pipe without O_NONBLOCK would wait for a writer; nothing but a regular file is read.
constexpr int READ_FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// 0 when `file` opened and is a regular file (its status then in `info`), else the error number.
int check_regular_file(FileDescriptor const& file, struct stat& info)
{
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    return S_ISREG(info.st_mode) ? 0 : EINVAL;
}

// Writes all of `bytes`; 0 or the error number. A write that makes no progress counts as a full disk.
int write_bytes(FileDescriptor const& file, std::span<char const> bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (count == 0)
            return ENOSPC;
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// Writes all of `bytes`, then flushes them to the disk and closes the file; 0 or the error number.
int write_and_sync(FileDescriptor& file, std::span<char const> bytes)
{
    if (int error = write_bytes(file, bytes); error != 0)
        return error;
    if (::fsync(file.get()) != 0)
        return errno;
    return file.close();
}

// An OutputFolder held open as a descriptor: folders and files are made relative to it. O_PATH
// asks only for the right to search the folder, as paths through it do.
class DescriptorOutputFolder final : public OutputFolder {
public:
    explicit DescriptorOutputFolder(int fd)
        : m_folder(fd)
    {
    }

    Result<void> create_directory(std::filesystem::path const& relative) const override
    {
        if (::mkdirat(m_folder.get(), relative.c_str(), 0777) == 0)
            return {};
        int error = errno;
        // As std::filesystem::create_directory: a folder already there, or a link to one, is no error.
        struct stat info;
        if (error == EEXIST && ::fstatat(m_folder.get(), relative.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode))
            return {};
        return failure(os_error_text(error));
    }

    Result<void> write_file(std::filesystem::path const& relative, std::span<char const> bytes) const override
    {
        FileDescriptor file(::openat(m_folder.get(), relative.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (file.get() < 0)
            return failure(os_error_text(errno));
        int error = write_bytes(file, bytes);
        if (error == 0)
            error = file.close();
        if (error != 0)
            return failure(os_error_text(error));
        return {};
    }

private:
    FileDescriptor m_folder;
};

// The lock of try_lock_file: flock on an open file, released when the file is closed. The holder's
// process id goes from the file first, so that a process of another program that takes the lock
// next is not taken for this one.
class FlockLock final : public FileLock {
public:
    explicit FlockLock(int fd)
        : m_file(fd)
    {
    }
    ~FlockLock() override
    {
        if (m_held)
            (void)::ftruncate(m_file.get(), 0);
    }
    FlockLock(FlockLock const&) = delete;
    FlockLock& operator=(FlockLock const&) = delete;

    void held() { m_held = true; }

private:
    FileDescriptor m_file;
    bool m_held { false };
};

// The pages wholly inside `stretch` of a read-only private file mapping leave the process; the
// file's contents come back on the next read, as the mapping is never written. A hint: a failure
// changes nothing.
void release_mapped_pages(std::string_view stretch)
{
    auto const page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto const begin = (reinterpret_cast<std::uintptr_t>(stretch.data()) + page - 1) / page * page;
    auto const end = (reinterpret_cast<std::uintptr_t>(stretch.data()) + stretch.size()) / page * page;
    if (begin < end)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

class PosixFileSystem final : public StandardFileSystem {
public:
    Result<std::filesystem::path> app_data_folder() const override
    {
        // The XDG base directory rules: $XDG_DATA_HOME when set to an absolute path, else ~/.local/share.
        char const* data_home = std::getenv("XDG_DATA_HOME");
        if (data_home && data_home[0] == '/')
            return std::filesystem::path(data_home) / APPLICATION_IDENTIFIER;
        char const* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return failure("neither XDG_DATA_HOME nor HOME names an absolute folder");
        return std::filesystem::path(home) / ".local" / "share" / APPLICATION_IDENTIFIER;
    }

    Result<std::string> read_file(std::filesystem::path const& path, std::uint64_t max_bytes) const override
    {
        FileDescriptor file(::open(path.c_str(), READ_FLAGS));
        struct stat info {};
        if (int error = check_regular_file(file, info); error != 0)
            return failure(os_error_text(error));
        if (static_cast<std::uint64_t>(info.st_size) > max_bytes)
            return failure(os_error_text(EFBIG));
        // Read straight into the string without clearing it first (a catalog is ~100 MB), growing it
        // when the file is longer than it was at fstat, but never past one byte over the limit: that
        // byte tells a file of exactly the limit from one that grew past it.
        std::uint64_t const most = max_bytes < SIZE_MAX ? max_bytes + 1 : SIZE_MAX;
        std::string content;
        std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) + 1 : 65536, most));
        std::size_t size = 0;
        int error = 0;
        for (;;) {
            content.resize_and_overwrite(capacity, [&](char* data, std::size_t room) {
                advise_large_buffer(data, room);
                while (size < room) {
                    ssize_t count = ::read(file.get(), data + size, room - size);
                    if (count < 0 && errno == EINTR)
                        continue;
                    if (count <= 0) {
                        error = count < 0 ? errno : 0;
                        break;
                    }
                    size += static_cast<std::size_t>(count);
                }
                return size;
            });
            if (error != 0)
                return failure(os_error_text(error));
            if (size > max_bytes)
                return failure(os_error_text(EFBIG));
            if (size < capacity)
                return content;
            capacity = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t { capacity } * 2, most));
        }
    }

    Result<FileBytes> map_file(std::filesystem::path const& path, std::uint64_t max_bytes) const override
    {
        FileDescriptor file(::open(path.c_str(), READ_FLAGS));
        struct stat info {};
        if (int error = check_regular_file(file, info); error != 0)
            return failure(os_error_text(error));
        // A mapping is as long as the file was here: growing later adds nothing to it.
        if (static_cast<std::uint64_t>(info.st_size) > max_bytes)
            return failure(os_error_text(EFBIG));
        auto size = static_cast<std::size_t>(info.st_size);
        if (size == 0)
            return FileBytes::from_string({});
        // Mapping the file's cached pages costs no copy, and no fresh memory that the system would
        // have to clear first. Populating the mapping now takes one call instead of a fault per page;
        // the limit above keeps that to what the caller is ready to read.
        void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
        if (data == MAP_FAILED)
            return failure(os_error_text(errno));
        std::shared_ptr<void const> owner(data, [size](void const* mapped) { ::munmap(const_cast<void*>(mapped), size); });
        return FileBytes { std::move(owner), std::string_view(static_cast<char const*>(data), size), &release_mapped_pages };
    }

    Result<void> write_file_durably(std::filesystem::path const& path, std::span<char const> bytes) const override
    {
        FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (file.get() < 0)
            return failure(os_error_text(errno));
        if (int error = write_and_sync(file, bytes); error != 0)
            return failure(os_error_text(error));
        return {};
    }

    Result<void> write_file_in_folder(std::filesystem::path const& folder, std::string const& name, std::span<char const> bytes) const override
    {
        FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (directory.get() < 0)
            return failure(os_error_text(errno));
        FileDescriptor file(::openat(directory.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (file.get() < 0)
            return failure(os_error_text(errno));
        if (int error = write_and_sync(file, bytes); error != 0)
            return failure(os_error_text(error));
        return {};
    }

    Result<std::unique_ptr<OutputFolder>> open_output_folder(std::filesystem::path const& folder) const override
    {
        int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return failure(os_error_text(errno));
        return std::unique_ptr<OutputFolder>(std::make_unique<DescriptorOutputFolder>(fd));
    }

    Result<void> sync_directory(std::filesystem::path const& folder) const override
    {
        FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.get() < 0 || ::fsync(directory.get()) != 0)
            return failure(os_error_text(errno));
        return {};
    }

    Result<std::unique_ptr<FileLock>> try_lock_file(std::filesystem::path const& path) const override
    {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return failure(os_error_text(errno));
        auto lock = std::make_unique<FlockLock>(fd);
        // flock locks belong to the open file, so a second lock in this process is refused as well.
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno == EWOULDBLOCK)
                return std::unique_ptr<FileLock>();
            return failure(os_error_text(errno));
        }
        lock->held();
        std::string owner = std::to_string(::getpid());
        // The owner's id is a courtesy for other processes' messages; failing to write it is no error.
        if (::ftruncate(fd, 0) == 0)
            (void)!::pwrite(fd, owner.data(), owner.size(), 0);
        return std::unique_ptr<FileLock>(std::move(lock));
    }

    Result<CanonicalPath> canonical_path(std::filesystem::path const& path) const override
    {
        std::error_code error;
        auto canonical = std::filesystem::canonical(path, error);
        if (error)
            return failure(os_error_text(error));
        auto status = std::filesystem::status(canonical, error);
        if (error)
            return failure(os_error_text(error));
        FileKind kind = status.type() == std::filesystem::file_type::regular ? FileKind::RegularFile
            : status.type() == std::filesystem::file_type::directory         ? FileKind::Directory
                                                                             : FileKind::Other;
        return CanonicalPath { std::move(canonical), kind };
    }
};

}

FileSystem const& posix_file_system()
{
    static PosixFileSystem const files;
    return files;
}

}
