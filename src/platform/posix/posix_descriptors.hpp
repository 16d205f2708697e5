#pragma once

#include <cerrno>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace tamsi {

// Owns one open file descriptor and closes it on every way out of the scope that holds it.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return m_fd; }

    // Closes what it holds, if anything, and takes `fd`.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

    // Closes it now, for a caller that needs the close's own outcome (a write is only complete
    // once close succeeds); 0 or the error number. Async-signal-safe, so usable after fork.
    int close()
    {
        int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd { -1 };
};

// A program and its arguments as exec takes them, built before fork: after it, a child may only
// make async-signal-safe calls, and building these would allocate.
class ProgramArguments {
public:
    ProgramArguments(std::filesystem::path const& program, std::span<std::string const> arguments)
        : m_texts { program.string() }
    {
        m_texts.insert(m_texts.end(), arguments.begin(), arguments.end());
        for (auto& text : m_texts)
            m_pointers.push_back(text.data());
        m_pointers.push_back(nullptr);
    }
    ProgramArguments(ProgramArguments const&) = delete;
    ProgramArguments& operator=(ProgramArguments const&) = delete;

    char* const* argv() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<char*> m_pointers;
};

}
