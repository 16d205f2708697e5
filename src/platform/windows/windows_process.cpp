#include "windows_support.hpp"

#include <windows.h>

#include <algorithm>

namespace tamsi::windows {

namespace {

// Closes a handle when it goes out of scope.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~OwnedHandle() { reset(); }
    OwnedHandle(OwnedHandle const&) = delete;
    OwnedHandle& operator=(OwnedHandle const&) = delete;

    HANDLE get() const { return m_handle; }
    HANDLE* out() { return &m_handle; }
    void reset()
    {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle { nullptr };
};

// Reads whatever the pipe holds now, without blocking, into `into`, which grows to at most
// MAX_PROGRAM_OUTPUT_BYTES; false when more than that was there to read.
bool drain_pipe(HANDLE pipe, std::string& into)
{
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0)
            return true;
        if (into.size() >= MAX_PROGRAM_OUTPUT_BYTES)
            return false;
        available = static_cast<DWORD>(std::min<std::size_t>(available, MAX_PROGRAM_OUTPUT_BYTES - into.size()));
        std::size_t old_size = into.size();
        into.resize(old_size + available);
        DWORD count = 0;
        if (!ReadFile(pipe, into.data() + old_size, available, &count, nullptr))
            count = 0;
        into.resize(old_size + count);
        if (count == 0)
            return true;
    }
}

HANDLE open_null_device(DWORD access, SECURITY_ATTRIBUTES* inherit)
{
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, inherit, OPEN_EXISTING, 0, nullptr);
}

}

Result<ToolRun> run_and_capture(std::filesystem::path const& program, std::span<std::string const> arguments, std::chrono::milliseconds time_limit)
{
    SECURITY_ATTRIBUTES inherit { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    OwnedHandle error_read;
    OwnedHandle error_write;
    if (!CreatePipe(error_read.out(), error_write.out(), &inherit, 0))
        return failure(error_text(GetLastError()));
    // Only the child's end is inherited.
    SetHandleInformation(error_read.get(), HANDLE_FLAG_INHERIT, 0);
    OwnedHandle input(open_null_device(GENERIC_READ, &inherit));
    OwnedHandle output(open_null_device(GENERIC_WRITE, &inherit));
    if (input.get() == INVALID_HANDLE_VALUE || output.get() == INVALID_HANDLE_VALUE)
        return failure(error_text(GetLastError()));

    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = error_write.get();
    PROCESS_INFORMATION process {};
    std::wstring line = command_line(program, arguments);
    // The tool is a console program; it gets no console window of its own.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
            &startup, &process))
        return failure(error_text(GetLastError()));
    OwnedHandle process_handle(process.hProcess);
    CloseHandle(process.hThread);
    // Without our copy of the write end, the pipe ends when the child and its children close theirs.
    error_write.reset();
    input.reset();
    output.reset();

    // The pipe is emptied while waiting, so a tool that writes more than its buffer holds never
    // blocks on a full pipe that nobody reads.
    ToolRun run;
    auto deadline = std::chrono::steady_clock::now() + time_limit;
    for (;;) {
        // A tool that writes without end is ended at the bound instead of filling the memory.
        if (!drain_pipe(error_read.get(), run.standard_error)) {
            TerminateProcess(process_handle.get(), 1);
            WaitForSingleObject(process_handle.get(), 5000);
            run.end = ToolRun::End::TooMuchOutput;
            run.exit_code = 1;
            return run;
        }
        if (WaitForSingleObject(process_handle.get(), 10) == WAIT_OBJECT_0)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            TerminateProcess(process_handle.get(), 1);
            WaitForSingleObject(process_handle.get(), 5000);
            run.end = ToolRun::End::TimedOut;
            break;
        }
    }
    drain_pipe(error_read.get(), run.standard_error);
    DWORD exit_code = 0;
    GetExitCodeProcess(process_handle.get(), &exit_code);
    run.exit_code = exit_code;
    return run;
}

Result<void> start_detached(std::filesystem::path const& program, std::span<std::string const> arguments)
{
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    std::wstring line = command_line(program, arguments);
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process))
        return failure(error_text(GetLastError()));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

}
