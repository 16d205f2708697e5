#include "platform.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamsi {

namespace {

class PosixPlatform final : public Platform {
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
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return failure(os_error_text(errno));
        // Read straight into the string, growing it when the file is longer than it was at fstat.
        std::string content;
        struct stat info {};
        std::size_t capacity = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 65536;
        std::size_t size = 0;
        content.resize(capacity);
        for (;;) {
            if (size == content.size())
                content.resize(content.size() * 2);
            ssize_t count = ::read(fd, content.data() + size, content.size() - size);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                int error = errno;
                ::close(fd);
                return failure(os_error_text(error));
            }
            if (count == 0)
                break;
            size += static_cast<std::size_t>(count);
        }
        content.resize(size);
        ::close(fd);
        return content;
    }

    Result<void> write_file_durably(std::filesystem::path const& path, std::span<char const> bytes) const override
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return failure(os_error_text(errno));
        std::size_t written = 0;
        while (written < bytes.size()) {
            ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                int error = errno;
                ::close(fd);
                return failure(os_error_text(error));
            }
            written += static_cast<std::size_t>(count);
        }
        if (::fsync(fd) != 0) {
            int error = errno;
            ::close(fd);
            return failure(os_error_text(error));
        }
        if (::close(fd) != 0)
            return failure(os_error_text(errno));
        return {};
    }
};

}

std::unique_ptr<Platform> make_native_platform()
{
    return std::make_unique<PosixPlatform>();
}

}
