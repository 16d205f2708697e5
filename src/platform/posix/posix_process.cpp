#include "posix_process.hpp"

#include "posix_descriptors.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace tamsi {

namespace {

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

Result<void> open_pipe(Pipe& pipe)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return failure(os_error_text(errno));
    pipe.read.reset(ends[0]);
    pipe.write.reset(ends[1]);
    return {};
}

// Reads what is available on `fd` into `out`, which grows to at most MAX_PROGRAM_OUTPUT_BYTES;
// false once the writer has closed its end. `overflowed` is set when the writer wrote past the bound.
bool drain(int fd, std::string& out, bool& overflowed)
{
    char buffer[4096];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            auto room = MAX_PROGRAM_OUTPUT_BYTES - out.size();
            out.append(buffer, std::min(room, static_cast<std::size_t>(count)));
            if (static_cast<std::size_t>(count) > room) {
                overflowed = true;
                return true;
            }
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            return true;
        return false;
    }
}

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

}

Result<ProgramRun> run_posix_program(std::filesystem::path const& program, std::span<std::string const> arguments, std::chrono::milliseconds time_limit)
{
    ProgramArguments argv(program, arguments);

    Pipe output, error_output, report;
    TAMSI_TRY_VOID(open_pipe(output));
    TAMSI_TRY_VOID(open_pipe(error_output));
    // A failed exec is reported through this pipe; a successful one closes it.
    TAMSI_TRY_VOID(open_pipe(report));
    pid_t child = ::fork();
    if (child < 0)
        return failure(os_error_text(errno));
    if (child == 0) {
        int null_input = ::open("/dev/null", O_RDONLY);
        if (null_input < 0 || ::dup2(null_input, 0) < 0 || ::dup2(output.write.get(), 1) < 0 || ::dup2(error_output.write.get(), 2) < 0) {
            int error = errno;
            (void)!::write(report.write.get(), &error, sizeof error);
            ::_exit(127);
        }
        ::execv(argv.argv()[0], argv.argv());
        int error = errno;
        (void)!::write(report.write.get(), &error, sizeof error);
        ::_exit(127);
    }
    output.write.reset();
    error_output.write.reset();
    report.write.reset();

    int exec_error = 0;
    ssize_t count;
    while ((count = ::read(report.read.get(), &exec_error, sizeof exec_error)) < 0 && errno == EINTR) { }
    if (count == static_cast<ssize_t>(sizeof exec_error)) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
        return failure(os_error_text(exec_error));
    }

    ::fcntl(output.read.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(error_output.read.get(), F_SETFL, O_NONBLOCK);
    // Readable once the program has ended, so that its end wakes the wait below at once; where
    // the kernel has no process descriptors, short waits notice the end instead.
    FileDescriptor ended_signal;
#ifdef SYS_pidfd_open
    ended_signal.reset(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
#endif
    ProgramRun run;
    auto deadline = std::chrono::steady_clock::now() + time_limit;
    bool output_open = true, error_open = true;
    int status = 0;
    // The run is over when the program has ended, not when its pipes close: a process it started
    // in the background (a settings daemon) may hold them open for ever.
    bool overflowed = false;
    for (;;) {
        pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (output_open)
            output_open = drain(output.read.get(), run.standard_output, overflowed);
        if (error_open && !overflowed)
            error_open = drain(error_output.read.get(), run.standard_error, overflowed);
        // A tool that writes without end is ended at the bound instead of filling the memory.
        if (overflowed) {
            run.end = ToolRun::End::TooMuchOutput;
            if (ended != child) {
                ::kill(child, SIGKILL);
                while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
            }
            break;
        }
        if (ended == child)
            break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.end = ToolRun::End::TimedOut;
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
            break;
        }
        pollfd fds[3] = {
            { output_open ? output.read.get() : -1, POLLIN, 0 },
            { error_open ? error_output.read.get() : -1, POLLIN, 0 },
            { ended_signal.get(), POLLIN, 0 },
        };
        // Without a process descriptor, short waits, so that the program's end is seen soon even
        // while its pipes stay open.
        auto wait = ended_signal.get() >= 0 ? left.count() : std::min<long long>(left.count(), 20);
        ::poll(fds, 3, static_cast<int>(std::min<long long>(wait, 1000 * 60 * 60)));
    }
    if (run.end == ToolRun::End::Exited)
        run.exit_code = WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    else if (run.end == ToolRun::End::TooMuchOutput)
        run.exit_code = 128u + SIGKILL;
    return run;
}

Result<void> start_posix_program(std::filesystem::path const& program, std::span<std::string const> arguments)
{
    // A start that does not watch: the answer comes once the program has started (or could not).
    if (auto started = start_watched_posix_program(program, arguments, std::chrono::milliseconds(0)); !started)
        return failure(std::move(started.error()));
    return {};
}

namespace {

// What the processes of a watched start report to the caller, one record each.
struct WatchReport {
    enum Kind : int {
        // `value` is an errno: the program could not be started.
        NotStarted,
        // `value` is the exit status of a program that ended within the watch.
        Ended,
    };
    int kind;
    int value;
};

}

Result<std::optional<std::uint32_t>> start_watched_posix_program(std::filesystem::path const& program, std::span<std::string const> arguments, std::chrono::milliseconds watch)
{
    ProgramArguments argv(program, arguments);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return failure(os_error_text(errno));
    FileDescriptor read_end(report[0]);
    FileDescriptor write_end(report[1]);
    // Read before the fork: the middle process may only make calls that are safe after a fork.
    timespec deadline {};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    auto const watch_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(watch).count();
    deadline.tv_sec += static_cast<time_t>(watch_ns / 1'000'000'000);
    deadline.tv_nsec += static_cast<long>(watch_ns % 1'000'000'000);
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    pid_t child = ::fork();
    if (child < 0)
        return failure(os_error_text(errno));
    if (child == 0) {
        // The middle process watches the program and ends by the deadline at the latest, so a
        // program that goes on is handed to init, as with start_program.
        read_end.close();
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execvp(argv.argv()[0], argv.argv());
            WatchReport failed { WatchReport::NotStarted, errno };
            write_all(write_end.get(), &failed, sizeof failed);
            ::_exit(127);
        }
        if (grandchild < 0) {
            WatchReport failed { WatchReport::NotStarted, errno };
            write_all(write_end.get(), &failed, sizeof failed);
            ::_exit(0);
        }
        for (;;) {
            int status = 0;
            pid_t ended = ::waitpid(grandchild, &status, WNOHANG);
            if (ended == grandchild) {
                int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                WatchReport report_end { WatchReport::Ended, code };
                write_all(write_end.get(), &report_end, sizeof report_end);
                ::_exit(0);
            }
            timespec now {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            if (ended < 0 && errno != EINTR)
                ::_exit(0);
            if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec))
                ::_exit(0);
            timespec pause { 0, 5'000'000 };
            ::nanosleep(&pause, nullptr);
        }
    }
    write_end.close();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // The first record counts: a failed exec reports itself before the middle process sees the
    // program end with 127.
    WatchReport first {};
    ssize_t count;
    while ((count = ::read(read_end.get(), &first, sizeof first)) < 0 && errno == EINTR) { }
    if (count != static_cast<ssize_t>(sizeof first))
        return std::optional<std::uint32_t> {};
    if (first.kind == WatchReport::NotStarted)
        return failure(os_error_text(first.value));
    return std::optional<std::uint32_t>(static_cast<std::uint32_t>(first.value));
}

}
