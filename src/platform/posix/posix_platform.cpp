#include "posix_process.hpp"
#include "standard_file_system.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tamsi {

namespace {

// The registry tool and the Windows cursor reload have no counterpart here: cursors are applied
// as Xcursor themes (cursor_scheme_system), so these answer with this reason.
constexpr char const SCHEME_APPLY_UNAVAILABLE[] = "applying cursor schemes is not available on this system yet";

// Owns one open file descriptor and closes it on every way out of the scope that holds it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;

    int get() const { return m_fd; }

    // Closes it now, for a caller that needs the close's own outcome (a write is only complete
    // once close succeeds); 0 or the error number. Async-signal-safe, so usable after fork.
    int close()
    {
        int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// Writes all of `size` bytes or gives up; used between fork and exec, where nothing may allocate.
void write_all(int fd, void const* data, std::size_t size)
{
    auto const* bytes = static_cast<char const*>(data);
    while (size > 0) {
        ssize_t count = ::write(fd, bytes, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
}

class PosixPlatform final : public StandardFileSystemPlatform {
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

    Result<std::string> read_file(std::filesystem::path const& path) const override
    {
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0)
            return failure(os_error_text(errno));
        // Read straight into the string without clearing it first (a catalog is ~100 MB), growing it
        // when the file is longer than it was at fstat.
        std::string content;
        struct stat info {};
        std::size_t capacity = ::fstat(file.get(), &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 65536;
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
            if (size < capacity)
                return content;
            capacity *= 2;
        }
    }

    Result<void> write_file_durably(std::filesystem::path const& path, std::span<char const> bytes) const override
    {
        FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (file.get() < 0)
            return failure(os_error_text(errno));
        std::size_t written = 0;
        while (written < bytes.size()) {
            ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return failure(os_error_text(errno));
            }
            written += static_cast<std::size_t>(count);
        }
        if (::fsync(file.get()) != 0)
            return failure(os_error_text(errno));
        if (int error = file.close(); error != 0)
            return failure(os_error_text(error));
        return {};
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

    Result<ToolRun> run_registry_tool(std::span<std::string const>, std::chrono::milliseconds) const override
    {
        return failure(SCHEME_APPLY_UNAVAILABLE);
    }

    Result<void> reload_cursors() const override { return failure(SCHEME_APPLY_UNAVAILABLE); }

    std::filesystem::path shell_opener() const override { return "xdg-open"; }

    Result<void> start_program(std::filesystem::path const& program, std::span<std::string const> arguments) const override
    {
        // Everything the children use is built before fork: after it only async-signal-safe calls.
        std::vector<std::string> texts { program.string() };
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);

        // The grandchild reports a failed exec through this pipe; a successful exec closes it.
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            return failure(os_error_text(errno));
        FileDescriptor read_end(report[0]);
        FileDescriptor write_end(report[1]);
        pid_t child = ::fork();
        if (child < 0)
            return failure(os_error_text(errno));
        if (child == 0) {
            // The middle process ends at once, so the program is handed to init and nobody has to
            // wait for it to keep it from lingering as a zombie. Neither child returns, so only
            // explicit closes happen here.
            read_end.close();
            pid_t grandchild = ::fork();
            if (grandchild == 0) {
                ::execvp(argv[0], argv.data());
                int error = errno;
                write_all(write_end.get(), &error, sizeof error);
                ::_exit(127);
            }
            int error = grandchild < 0 ? errno : 0;
            if (error != 0)
                write_all(write_end.get(), &error, sizeof error);
            ::_exit(0);
        }
        write_end.close();
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        int error = 0;
        ssize_t count;
        while ((count = ::read(read_end.get(), &error, sizeof error)) < 0 && errno == EINTR) { }
        if (count == static_cast<ssize_t>(sizeof error))
            return failure(os_error_text(error));
        return {};
    }

    std::optional<std::string> environment_variable(std::string const& name) const override
    {
        char const* value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    }

    CursorSchemeSystem cursor_scheme_system() const override { return CursorSchemeSystem::XcursorTheme; }

    Result<ProgramRun> run_program(std::filesystem::path const& program, std::span<std::string const> arguments, std::chrono::milliseconds time_limit) const override
    {
        return run_posix_program(program, arguments, time_limit);
    }

    Result<void> register_url_scheme(std::string_view scheme) const override
    {
        return failure(fmt::format("registering the {} link scheme is not available on this system yet", scheme));
    }
};

}

std::unique_ptr<Platform> make_native_platform()
{
    return std::make_unique<PosixPlatform>();
}

void advise_large_buffer(char* data, std::size_t size)
{
#if defined(MADV_HUGEPAGE)
    // Huge pages only cover whole aligned 2 MiB spans; a smaller buffer gains nothing.
    constexpr std::uintptr_t HUGE_PAGE = 2 << 20;
    if (size < 2 * HUGE_PAGE)
        return;
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HUGE_PAGE - 1);
    // Only advice: where the system refuses it, the buffer works the same with small pages.
    if (end > begin)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

}
