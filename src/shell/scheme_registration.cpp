#include "scheme_registration.hpp"

#include "desktop_entry.hpp"
#include "shell_config.hpp"

#include <QDir>

#include <filesystem>
#include <fmt/format.h>

namespace tamsi::shell {

#ifdef _WIN32

Result<void> register_apply_link_scheme(FileSystem const&, Desktop const& desktop, QString const&)
{
    // The registry keys under HKEY_CURRENT_USER\Software\Classes, written by the files.
    return desktop.register_url_scheme(DEEP_LINK_SCHEME);
}

#else

namespace {

namespace fs = std::filesystem;

// A desktop entry or mimeapps.list: a few lines each.
constexpr std::uint64_t MAX_DESKTOP_FILE_BYTES = 1u << 20;

// A folder of the XDG base directory rules: the variable when it holds an absolute path, else the
// fallback under the home folder.
Result<fs::path> base_folder(char const* variable, char const* fallback)
{
    QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return fs::path(value.toStdString());
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return failure(fmt::format("neither {} nor HOME names an absolute folder", variable));
    return fs::path(home.toStdString()) / fallback;
}

// Replaces `path` with `text` in one rename, so a reader never sees half a file.
Result<void> replace_file(FileWriter const& files, fs::path const& path, std::string const& text)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        return failure(fmt::format("{}: {}", path.parent_path().string(), os_error_text(error)));
    fs::path temporary = path;
    temporary += ".tamsi-cursors.tmp";
    if (auto written = files.write_file_durably(temporary, text); !written)
        return failure(fmt::format("{}: {}", temporary.string(), written.error()));
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return failure(fmt::format("{}: {}", path.string(), os_error_text(error)));
    }
    return {};
}

Result<void> register_desktop_entry(FileSystem const& files, QString const& exe)
{
    std::string const desktop_id = fmt::format("{}.desktop", APPLICATION_IDENTIFIER);
    std::string const mime_type = fmt::format("x-scheme-handler/{}", DEEP_LINK_SCHEME);

    fs::path const data_home = TAMSI_TRY(base_folder("XDG_DATA_HOME", ".local/share"));
    fs::path const entry_path = data_home / "applications" / desktop_id;
    std::string const entry = apply_link_desktop_entry(exe.toStdString());
    // An entry that already reads so is left alone: a start then writes and syncs nothing.
    std::error_code error;
    auto written = fs::exists(entry_path, error) ? files.read_file(entry_path, MAX_DESKTOP_FILE_BYTES) : Result<std::string>(failure("absent"));
    if (!written || *written != entry)
        TAMSI_TRY_VOID(replace_file(files, entry_path, entry));

    // The default handler of the scheme's MIME type, kept in the user's mimeapps.list.
    fs::path const mimeapps = TAMSI_TRY(base_folder("XDG_CONFIG_HOME", ".config")) / "mimeapps.list";
    std::string current;
    if (fs::exists(mimeapps, error)) {
        auto text = files.read_file(mimeapps, MAX_DESKTOP_FILE_BYTES);
        if (!text)
            return failure(fmt::format("{}: {}", mimeapps.string(), text.error()));
        current = std::move(*text);
    }
    std::string updated = with_default_application(current, mime_type, desktop_id);
    if (updated == current)
        return {};
    return replace_file(files, mimeapps, updated);
}

// Whether `exe` is an installed program: a desktop entry of the program in one of the system's data
// folders ($XDG_DATA_DIRS) starts this very file. That entry already declares the scheme handler,
// and the desktop finds it there; an entry of the user's with the same name would hide it. A run
// from a build tree, even where the package is installed too, is no such program.
bool started_by_system_entry(FileReader const& files, Desktop const& desktop, QString const& exe, std::string const& desktop_id)
{
    QString folders = qEnvironmentVariable("XDG_DATA_DIRS");
    if (folders.isEmpty())
        folders = QStringLiteral("/usr/local/share/:/usr/share/");
    auto const running = files.canonical_path(fs::path(exe.toStdString()));
    if (!running)
        return false;
    for (QString const& folder : folders.split(u':', Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        auto entry = files.read_file(fs::path(folder.toStdString()) / "applications" / desktop_id, MAX_DESKTOP_FILE_BYTES);
        if (!entry)
            continue;
        // The first entry of that name is the one the desktop uses.
        auto program = desktop_entry_program(*entry);
        if (!program)
            return false;
        std::optional<fs::path> path = program->find('/') == std::string::npos ? find_program(desktop, files, *program) : fs::path(*program);
        auto started = path ? files.canonical_path(*path) : Result<CanonicalPath>(failure("not found"));
        return started && started->path == running->path;
    }
    return false;
}

}

Result<void> register_apply_link_scheme(FileSystem const& files, Desktop const& desktop, QString const& exe)
{
    if (started_by_system_entry(files, desktop, exe, fmt::format("{}.desktop", APPLICATION_IDENTIFIER)))
        return {};
    if (auto registered = register_desktop_entry(files, exe); !registered)
        return failure(fmt::format("Could not register the {} link scheme: {}", DEEP_LINK_SCHEME, registered.error()));
    return {};
}

#endif

}
