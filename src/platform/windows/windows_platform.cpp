#include "standard_file_system.hpp"
#include "windows_support.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <fmt/format.h>

namespace tamsi {

namespace {

using windows::error_text;

// Calls `fill(buffer, capacity)`, which answers the length it wrote, or the capacity it needs when
// that is larger, or 0 on failure, until the text fits.
template <class Fill>
Result<std::wstring> read_system_text(Fill fill)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return failure(error_text(GetLastError()));
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(std::max<std::size_t>(length, buffer.size() * 2));
    }
}

// The DOS path that `path` names, even when it comes in the "\\?\" form, which Windows takes
// verbatim: "/" and ".." are resolved the way any other Windows path resolves them.
Result<std::wstring> full_verbatim_path(std::filesystem::path const& path)
{
    std::wstring plain = windows::without_verbatim_prefix(path.native());
    auto full = TAMSI_TRY(read_system_text([&](wchar_t* buffer, DWORD capacity) { return GetFullPathNameW(plain.c_str(), capacity, buffer, nullptr); }));
    // The prefix keeps paths longer than MAX_PATH working.
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
        return full;
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Writes all of `bytes` to an open file, flushes them to the disk and closes the handle.
Result<void> write_flush_and_close(HANDLE file, std::span<char const> bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD count = 0;
        if (!WriteFile(file, bytes.data() + written, chunk, &count, nullptr) || count == 0) {
            DWORD error = count == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
            CloseHandle(file);
            return failure(error_text(error));
        }
        written += count;
    }
    if (!FlushFileBuffers(file)) {
        DWORD error = GetLastError();
        CloseHandle(file);
        return failure(error_text(error));
    }
    if (!CloseHandle(file))
        return failure(error_text(GetLastError()));
    return {};
}

// The byte that try_lock_file locks: far beyond the owner's process id at the start of the file,
// because a locked range cannot be read by other handles on Windows.
constexpr DWORD LOCKED_BYTE_HIGH = 0x7fffffff;

// The lock of try_lock_file: LockFileEx on an open file, released when the handle is closed.
class HandleLock final : public FileLock {
public:
    explicit HandleLock(HANDLE file)
        : m_file(file)
    {
    }
    // The holder's process id goes from the file before the lock is released, so that a process of
    // another program that takes the lock next is not taken for this one.
    ~HandleLock() override
    {
        if (m_held && SetFilePointer(m_file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER)
            SetEndOfFile(m_file);
        CloseHandle(m_file);
    }
    HandleLock(HandleLock const&) = delete;
    HandleLock& operator=(HandleLock const&) = delete;

    void held() { m_held = true; }

private:
    HANDLE m_file;
    bool m_held { false };
};

class WindowsFileSystem final : public StandardFileSystem {
public:
    Result<std::filesystem::path> app_data_folder() const override
    {
        wchar_t* folder = nullptr;
        HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
        if (FAILED(result)) {
            CoTaskMemFree(folder);
            return failure(error_text(static_cast<unsigned long>(result)));
        }
        std::filesystem::path path(folder);
        CoTaskMemFree(folder);
        return path / APPLICATION_IDENTIFIER;
    }

    Result<std::string> read_file(std::filesystem::path const& path, std::uint64_t max_bytes) const override
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return failure(error_text(GetLastError()));
        // Pipes, consoles and devices are never read: only a file on a disk.
        if (GetFileType(file) != FILE_TYPE_DISK) {
            CloseHandle(file);
            return failure(error_text(ERROR_INVALID_PARAMETER));
        }
        std::string content;
        LARGE_INTEGER size {};
        if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
            if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes) {
                CloseHandle(file);
                return failure(error_text(ERROR_FILE_TOO_LARGE));
            }
            content.reserve(static_cast<std::size_t>(size.QuadPart));
        }
        char chunk[65536];
        for (;;) {
            DWORD count = 0;
            if (!ReadFile(file, chunk, sizeof chunk, &count, nullptr)) {
                DWORD error = GetLastError();
                CloseHandle(file);
                return failure(error_text(error));
            }
            if (count == 0)
                break;
            // A file that grew since its size was read stops at the limit.
            if (count > max_bytes - content.size()) {
                CloseHandle(file);
                return failure(error_text(ERROR_FILE_TOO_LARGE));
            }
            content.append(chunk, count);
        }
        CloseHandle(file);
        return content;
    }

    Result<void> write_file_durably(std::filesystem::path const& path, std::span<char const> bytes) const override
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return failure(error_text(GetLastError()));
        return write_flush_and_close(file, bytes);
    }

    Result<void> write_file_in_folder(std::filesystem::path const& folder, std::string const& name, std::span<char const> bytes) const override
    {
        // The folder stays open without delete sharing while the file is written, so it can be
        // neither renamed nor replaced meanwhile; a folder that is a link is refused.
        HANDLE directory = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (directory == INVALID_HANDLE_VALUE)
            return failure(error_text(GetLastError()));
        BY_HANDLE_FILE_INFORMATION information {};
        bool described = GetFileInformationByHandle(directory, &information);
        DWORD error = described ? ERROR_SUCCESS : GetLastError();
        if (described && ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)))
            error = ERROR_CANT_ACCESS_FILE;
        if (error != ERROR_SUCCESS) {
            CloseHandle(directory);
            return failure(error_text(error));
        }
        // A link in the file's place is replaced, never followed.
        HANDLE file = CreateFileW((folder / path_from_utf8(name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            CloseHandle(directory);
            return failure(error_text(error));
        }
        auto written = write_flush_and_close(file, bytes);
        CloseHandle(directory);
        return written;
    }

    Result<void> sync_directory(std::filesystem::path const&) const override
    {
        // NTFS journals its folder entries itself, and Windows offers no flush of a folder's
        // entries to a program without administrator rights: nothing to do.
        return {};
    }


    Result<std::unique_ptr<FileLock>> try_lock_file(std::filesystem::path const& path) const override
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return failure(error_text(GetLastError()));
        auto lock = std::make_unique<HandleLock>(file);
        OVERLAPPED where {};
        where.OffsetHigh = LOCKED_BYTE_HIGH;
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
            DWORD error = GetLastError();
            if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
                return std::unique_ptr<FileLock>();
            return failure(error_text(error));
        }
        lock->held();
        // The owner's id is a courtesy for other processes' messages; failing to write it is no error.
        std::string owner = std::to_string(GetCurrentProcessId());
        DWORD count = 0;
        if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER && SetEndOfFile(file))
            WriteFile(file, owner.data(), static_cast<DWORD>(owner.size()), &count, nullptr);
        return std::unique_ptr<FileLock>(std::move(lock));
    }

    Result<CanonicalPath> canonical_path(std::filesystem::path const& path) const override
    {
        auto full = TAMSI_TRY(full_verbatim_path(path));
        // Opening follows every link; backup semantics let folders open too.
        HANDLE file = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return failure(error_text(GetLastError()));
        auto final_path = read_system_text(
            [&](wchar_t* buffer, DWORD capacity) { return GetFinalPathNameByHandleW(file, buffer, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS); });
        BY_HANDLE_FILE_INFORMATION information {};
        bool described = GetFileInformationByHandle(file, &information);
        DWORD error = GetLastError();
        CloseHandle(file);
        if (!final_path)
            return failure(final_path.error());
        if (!described)
            return failure(error_text(error));
        FileKind kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory
            : (information.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)               ? FileKind::Other
                                                                                   : FileKind::RegularFile;
        return CanonicalPath { std::filesystem::path(*final_path), kind };
    }
};

class WindowsPrograms final : public Programs {
public:
    Result<void> start_program(std::filesystem::path const& program, std::span<std::string const> arguments) const override
    {
        return windows::start_detached(program, arguments);
    }

    Result<ProgramRun> run_program(std::filesystem::path const&, std::span<std::string const>, std::chrono::milliseconds) const override
    {
        return failure("running desktop tools is not available on this system");
    }
};

class WindowsDesktop final : public Desktop {
public:
    std::optional<std::string> environment_variable(std::string const& name) const override
    {
        std::wstring wide_name = windows::wide_from_utf8(name);
        SetLastError(ERROR_SUCCESS);
        DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        if (needed == 0)
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>(std::string());
        std::wstring value(needed, L'\0');
        DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
        value.resize(length);
        return windows::utf8_from_wide(value);
    }

    std::filesystem::path shell_opener() const override
    {
        auto windows_folder = read_system_text([](wchar_t* buffer, DWORD capacity) { return GetSystemWindowsDirectoryW(buffer, capacity); });
        // Without the Windows folder (which cannot happen on a working system) starting the
        // opener fails and says so.
        return std::filesystem::path(windows_folder ? *windows_folder : std::wstring()) / L"explorer.exe";
    }

    Result<void> reload_cursors() const override
    {
        // No profile update and no broadcast: the registry already holds the scheme.
        if (!SystemParametersInfoW(SPI_SETCURSORS, 0, nullptr, 0))
            return failure(error_text(GetLastError()));
        return {};
    }

    Result<void> register_url_scheme(std::string_view scheme) const override
    {
        auto executable = read_system_text([](wchar_t* buffer, DWORD capacity) {
            DWORD length = GetModuleFileNameW(nullptr, buffer, capacity);
            // A truncated name comes back with the full capacity: ask for more room.
            return length == capacity ? capacity + 1 : length;
        });
        if (!executable)
            return failure(fmt::format("Could not register the {} link scheme: {}", scheme, executable.error()));
        return windows::register_url_scheme_for(scheme, windows::without_verbatim_prefix(*executable));
    }

    // The registry holds Windows' settings; no store of typed keys stands beside it.
    SettingsStore const* settings_store() const override { return nullptr; }
};

class WindowsRegistryTool final : public RegistryTool {
public:
    Result<ToolRun> run_registry_tool(std::span<std::string const> arguments, std::chrono::milliseconds time_limit) const override
    {
        // The tool from the system folder, never one found on a search path.
        auto system_folder = TAMSI_TRY(read_system_text([](wchar_t* buffer, DWORD capacity) { return GetSystemDirectoryW(buffer, capacity); }));
        return windows::run_and_capture(std::filesystem::path(system_folder) / L"reg.exe", arguments, time_limit);
    }
};

}

Platform native_platform()
{
    static WindowsFileSystem const files;
    static WindowsPrograms const programs;
    static WindowsDesktop const desktop;
    static WindowsRegistryTool const registry;
    return Platform { files, programs, desktop, registry };
}

}
