/*
 * Gives tests a throwaway folder, small file helpers, and a platform that does real work but keeps
 * its app data where the test says. TestPlatform implements all four seams and hands each call to
 * the native platform it holds, except for the app data folder, which it answers itself. It takes
 * only a path and does not own the folder behind it, so whoever made a TempFolder for it has to
 * keep that folder alive while the platform is in use.
 */
#pragma once

#include "platform.hpp"

#include <filesystem>
#include <set>
#include <string>

namespace tamsi::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    // The destructor removes the folder, so a copy would be left with a path whose folder is
    // already gone. Declaring these also leaves the class without a move, so a folder stays with
    // the object that made it.
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;

    // The reference is good only as long as this object lives.
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The real cursor packs kept in tests/fixtures/real-packs ($TAMSI_REAL_PACKS, which ctest sets, overrides).
std::filesystem::path real_packs_folder();

// Also carries binary content: the Xcursor test writes an encoded cursor with it for libXcursor to
// open, so the bytes must reach the file unchanged, zeros and newlines included.
void write_text_file(std::filesystem::path const& path, std::string const& text);
// The names of a folder's entries; none when it cannot be listed.
std::set<std::string> entry_names(std::filesystem::path const& folder);
std::string read_text_file(std::filesystem::path const& path);

// The native platform with its app data folder moved into a test folder; everything else is real.
// One object stands for every seam, so a test's fake overrides any step of any seam in one place;
// it converts to the Platform that a command context holds.
class TestPlatform : public FileSystem, public Programs, public Desktop, public RegistryTool {
public:
    // The path is only stored; nothing here creates the folder or checks that it exists.
    explicit TestPlatform(std::filesystem::path app_data)
        : m_app_data(std::move(app_data))
    {
    }

    // All four members refer to this one object, so a call through the Platform reaches the
    // overrides of a derived class such as ScriptedPlatform. The object must outlive the Platform
    // and its copies.
    operator Platform() const { return Platform { *this, *this, *this, *this }; }

    Result<std::filesystem::path> app_data_folder() const override
    {
        // The error is looked up on each call and wins over the path, so setting it also affects a
        // Platform converted earlier.
        if (!m_app_data_error.empty())
            return failure(m_app_data_error);
        return m_app_data;
    }
    Result<std::string> read_file(std::filesystem::path const& path, std::uint64_t max_bytes) const override
    {
        // Like the forwards below, this goes straight to the native seam, so overriding one method
        // leaves the others as they are: write_file_in_folder() does not pass through an
        // overridden write_file_durably().
        return m_native.files.read_file(path, max_bytes);
    }
    Result<void> write_file_durably(std::filesystem::path const& path, std::span<char const> bytes) const override
    {
        return m_native.files.write_file_durably(path, bytes);
    }
    Result<void> write_file_in_folder(std::filesystem::path const& folder, std::string const& name, std::span<char const> bytes) const override
    {
        return m_native.files.write_file_in_folder(folder, name, bytes);
    }
    Result<void> sync_directory(std::filesystem::path const& folder) const override { return m_native.files.sync_directory(folder); }
    Result<std::unique_ptr<FileLock>> try_lock_file(std::filesystem::path const& path) const override { return m_native.files.try_lock_file(path); }
    std::optional<FileKind> file_kind(std::filesystem::path const& path, LinkHandling links) const override
    {
        return m_native.files.file_kind(path, links);
    }
    Result<std::vector<std::filesystem::path>> list_directory(std::filesystem::path const& folder) const override
    {
        return m_native.files.list_directory(folder);
    }
    Result<void> create_directories(std::filesystem::path const& folder) const override { return m_native.files.create_directories(folder); }
    Result<void> create_directory(std::filesystem::path const& folder) const override { return m_native.files.create_directory(folder); }
    Result<std::unique_ptr<OutputFolder>> open_output_folder(std::filesystem::path const& folder) const override
    {
        return m_native.files.open_output_folder(folder);
    }
    Result<void> copy_file(std::filesystem::path const& from, std::filesystem::path const& to, std::uint64_t max_bytes) const override
    {
        return m_native.files.copy_file(from, to, max_bytes);
    }
    Result<void> rename(std::filesystem::path const& from, std::filesystem::path const& to) const override { return m_native.files.rename(from, to); }
    Result<void> create_symlink(std::filesystem::path const& target, std::filesystem::path const& link) const override
    {
        return m_native.files.create_symlink(target, link);
    }
    Result<std::filesystem::path> read_symlink(std::filesystem::path const& link) const override { return m_native.files.read_symlink(link); }
    Result<void> remove_file(std::filesystem::path const& path) const override { return m_native.files.remove_file(path); }
    Result<void> remove_all(std::filesystem::path const& path) const override { return m_native.files.remove_all(path); }
    Result<CanonicalPath> canonical_path(std::filesystem::path const& path) const override { return m_native.files.canonical_path(path); }
    Result<ToolRun> run_registry_tool(std::span<std::string const> arguments, std::chrono::milliseconds time_limit) const override
    {
        // This runs the real tool; a test that must leave the registry alone needs an override, as
        // in ScriptedPlatform.
        return m_native.registry.run_registry_tool(arguments, time_limit);
    }
    Result<void> reload_cursors() const override { return m_native.desktop.reload_cursors(); }
    std::filesystem::path shell_opener() const override { return m_native.desktop.shell_opener(); }
    Result<void> start_program(std::filesystem::path const& program, std::span<std::string const> arguments) const override
    {
        return m_native.programs.start_program(program, arguments);
    }
    Result<std::optional<std::uint32_t>> start_program_watched(std::filesystem::path const& program, std::span<std::string const> arguments,
        std::chrono::milliseconds watch) const override
    {
        return m_native.programs.start_program_watched(program, arguments, watch);
    }
    Result<ProgramRun> run_program(std::filesystem::path const& program, std::span<std::string const> arguments, std::chrono::milliseconds time_limit) const override
    {
        // ScriptedPlatform replaces the two start methods but not this one, so a program run
        // through here is real there too.
        return m_native.programs.run_program(program, arguments, time_limit);
    }
    std::optional<std::string> environment_variable(std::string const& name) const override { return m_native.desktop.environment_variable(name); }
    Result<void> register_url_scheme(std::string_view scheme) const override { return m_native.desktop.register_url_scheme(scheme); }
    SettingsStore const* settings_store() const override { return m_native.desktop.settings_store(); }

    // An empty string clears the error, since app_data_folder() takes empty to mean none.
    void set_app_data_error(std::string error) { m_app_data_error = std::move(error); }

private:
    std::filesystem::path m_app_data;
    std::string m_app_data_error;
    // This has to be the native platform: one that referred back to this object would make every
    // forward call itself without end.
    Platform m_native { native_platform() };
};

}
