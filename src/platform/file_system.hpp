#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

enum class FileKind {
    RegularFile,
    Directory,
    // A symbolic link, when links are not followed.
    Link,
    Other,
};

// Whether a question about a path is about a link itself or about what it points to.
enum class LinkHandling {
    Follow,
    // A link is Link, whatever it points to.
    DoNotFollow,
};

// An existing file or folder as the operating system names it once every link is followed.
struct CanonicalPath {
    std::filesystem::path path;
    FileKind kind;
};

// An exclusive lock on a file, held until this is destroyed. The system releases it too when the
// process that holds it ends, however it ends.
class FileLock {
public:
    virtual ~FileLock() = default;
};

// The bytes of a file and what keeps them alive: a mapping of the file, or a string read from it.
struct FileBytes {
    std::shared_ptr<void const> owner;
    std::string_view bytes;
    // Set for a file mapped into memory: lets the system take back the pages that lie wholly inside
    // `stretch` (a part of `bytes`), which stay in its file cache and are mapped again, unchanged,
    // when read. A reader that has gone through a large file calls it, so that the file does not
    // stay in the process's memory until its last reader lets go of it. Null for bytes read into
    // memory, which have nothing to give back.
    void (*release)(std::string_view stretch) = nullptr;

    static FileBytes from_string(std::string text)
    {
        auto owned = std::make_shared<std::string const>(std::move(text));
        return FileBytes { owned, *owned };
    }
};

// An existing folder opened once to take many new folders and files, named by paths relative to it,
// so the system need not walk the folder's own path again for each. For output that the program
// can make again: nothing written through it is flushed to the disk.
class OutputFolder {
public:
    virtual ~OutputFolder() = default;

    // Creates the folder at `relative`, whose parent exists; one that exists already is no error.
    // The error is the operating system's text, as for write_file.
    virtual Result<void> create_directory(std::filesystem::path const& relative) const = 0;

    // Writes `bytes` to the file at `relative`, created or truncated.
    virtual Result<void> write_file(std::filesystem::path const& relative, std::span<char const> bytes) const = 0;
};

// Finding and reading files: where the program keeps its data, what a path names, what a file or
// a folder holds. Code that only looks takes this half of the file system.
class FileReader {
public:
    virtual ~FileReader() = default;

    // The per-user app data folder joined with the application identifier. Resolved on every call:
    // nothing caches it. The error is the path service's own text.
    virtual Result<std::filesystem::path> app_data_folder() const = 0;

    // The whole content of a regular file of at most `max_bytes`; anything else (a folder, a pipe,
    // a device) is refused without being read. A larger file is refused from its size before any
    // byte is read, and one that grows past the limit while it is read is refused at the limit, as
    // the system's "file too large". The error is the operating system's text.
    virtual Result<std::string> read_file(std::filesystem::path const& path, std::uint64_t max_bytes) const = 0;

    // The whole content of a regular file of at most `max_bytes` for reading only, mapped into
    // memory where the system can, so that a file of many megabytes costs no copy. The program
    // replaces the files it maps by renaming a new file into place, which leaves a mapping of the
    // old one whole. Errors and the limit as for read_file, which is what systems without mappings use.
    virtual Result<FileBytes> map_file(std::filesystem::path const& path, std::uint64_t max_bytes) const
    {
        auto text = read_file(path, max_bytes);
        if (!text)
            return failure(std::move(text.error()));
        return FileBytes::from_string(std::move(*text));
    }

    // The kind of what `path` names, or nothing when it does not exist or the system cannot tell.
    virtual std::optional<FileKind> file_kind(std::filesystem::path const& path, LinkHandling links) const = 0;

    // The full paths of a folder's entries, in the order the system lists them. The error is the
    // operating system's text.
    virtual Result<std::vector<std::filesystem::path>> list_directory(std::filesystem::path const& folder) const = 0;

    // The absolute path of an existing file or folder with every link followed and every "." and
    // ".." step resolved, as the system reports it for the opened file (on Windows the final path
    // of its handle, in the "\\?\" form). The error is the operating system's text.
    virtual Result<CanonicalPath> canonical_path(std::filesystem::path const& path) const = 0;

    // The content of the symbolic link at `link`, as stored, without following it.
    virtual Result<std::filesystem::path> read_symlink(std::filesystem::path const& link) const = 0;
};

// Changing files: writing, creating, moving, linking, removing and locking them. Every operation's
// error is the operating system's text.
class FileWriter {
public:
    virtual ~FileWriter() = default;

    // Writes `bytes` to `path` (created or truncated) and flushes them to the disk before returning,
    // so that a rename that follows never exposes a file with missing content after a crash.
    // The error is the operating system's text ("... (os error N)").
    virtual Result<void> write_file_durably(std::filesystem::path const& path, std::span<char const> bytes) const = 0;

    // Writes `bytes` to the file `name` inside `folder`, created or truncated, and flushes them to the
    // disk. Neither `folder` nor the file may be a link: the file is opened relative to the opened
    // folder without following links, so a folder swapped for a link makes the write fail instead of
    // landing elsewhere. The error is the operating system's text.
    virtual Result<void> write_file_in_folder(std::filesystem::path const& folder, std::string const& name, std::span<char const> bytes) const = 0;

    // Flushes a folder's entries (files created, renamed or removed in it) to the disk, so that a
    // rename is not undone by a power loss. The error is the operating system's text.
    virtual Result<void> sync_directory(std::filesystem::path const& folder) const = 0;

    // Takes an exclusive lock on the file `path` (created when missing) without waiting, and writes
    // the process id into it for other processes to name the holder: nothing when another process
    // (or another lock of this one) holds it. The error is the operating system's text.
    virtual Result<std::unique_ptr<FileLock>> try_lock_file(std::filesystem::path const& path) const = 0;

    // Creates a folder and every missing folder above it; one that exists already is no error.
    // The error is the operating system's text, as for every operation of this seam that does not say otherwise.
    virtual Result<void> create_directories(std::filesystem::path const& folder) const = 0;

    // Creates one folder inside an existing one; one that exists already is no error.
    virtual Result<void> create_directory(std::filesystem::path const& folder) const = 0;

    // Opens an existing folder as an OutputFolder. The error is the operating system's text.
    virtual Result<std::unique_ptr<OutputFolder>> open_output_folder(std::filesystem::path const& folder) const = 0;

    // Copies a regular file's content of at most `max_bytes` (refused as read_file refuses a larger
    // one) to `to`, replacing a file there, and flushes it to the disk.
    virtual Result<void> copy_file(std::filesystem::path const& from, std::filesystem::path const& to, std::uint64_t max_bytes) const = 0;

    // Moves a file or folder in one step, replacing a file or an empty folder at `to`.
    virtual Result<void> rename(std::filesystem::path const& from, std::filesystem::path const& to) const = 0;

    // Makes a symbolic link at `link` whose content is `target`, kept as given (a relative target is
    // resolved from the link's folder). A file or link already at `link` is an error.
    virtual Result<void> create_symlink(std::filesystem::path const& target, std::filesystem::path const& link) const = 0;

    // Removes one file (or empty folder). Removing nothing is no error.
    virtual Result<void> remove_file(std::filesystem::path const& path) const = 0;

    // Removes a file or a folder with everything in it, never following a link. Removing nothing
    // is no error.
    virtual Result<void> remove_all(std::filesystem::path const& path) const = 0;
};

// Both halves, for code that reads what it then changes (the library, an import, an install). It
// adds no operation of its own.
class FileSystem : public FileReader, public FileWriter { };

// Paths and UTF-8 text. On Windows a path holds UTF-16 and a narrow string is read in the ANSI code
// page, so every conversion between catalog text and paths goes through these two.
inline std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_from_path(std::filesystem::path const& path)
{
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A path as messages show it to the user: its UTF-8 text, and on Windows without the "\\?\" prefix
// that long paths are opened with (the user picked and sees the plain path).
inline std::string shown_path(std::filesystem::path const& path)
{
    std::string text = utf8_from_path(path);
#ifdef _WIN32
    constexpr std::string_view VERBATIM_UNC = "\\\\?\\UNC\\";
    constexpr std::string_view VERBATIM = "\\\\?\\";
    if (text.starts_with(VERBATIM_UNC))
        return "\\\\" + text.substr(VERBATIM_UNC.size());
    if (text.starts_with(VERBATIM))
        return text.substr(VERBATIM.size());
#endif
    return text;
}

// The whole content of a file of at most `max_bytes`, or "Could not read {path}: {error}" with the
// system's text: the wording every reader of a named file (cursor files, role files) gives its callers.
inline Result<std::string> read_file_naming_path(FileReader const& files, std::filesystem::path const& path, std::uint64_t max_bytes)
{
    auto content = files.read_file(path, max_bytes);
    if (!content)
        return failure("Could not read " + shown_path(path) + ": " + content.error());
    return content;
}

}
