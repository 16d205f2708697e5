#include "library_change.hpp"

#include "library.hpp"
#include "pack_staging.hpp"
#include "roles.hpp"
#include "util/json_record.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <ranges>
#include <cstring>
#include <iostream>
#include <thread>

namespace tamsi {

namespace {

constexpr char const LOCK_FILE_NAME[] = "library.lock";
constexpr char const REPLACED_SUFFIX[] = "-replaced";
constexpr std::chrono::milliseconds LOCK_POLL { 25 };
// A record of replaced folders names a few packs; a lock file holds a process id.
constexpr std::uint64_t MAX_REPLACEMENTS_FILE_BYTES = 16u << 20;
constexpr std::uint64_t MAX_LOCK_FILE_BYTES = 64;

// A folder as this program makes a pack: only regular files named by a role key and ".cur" or ".ani",
// and for a pack made from an Xcursor theme the theme's kept files (a folder of regular files only)
// and their names file.
bool is_program_made_pack(FileReader const& files, std::filesystem::path const& folder)
{
    auto entries = files.list_directory(folder);
    if (!entries)
        return false;
    auto only_files = [&](std::filesystem::path const& kept) {
        auto inside = files.list_directory(kept);
        return inside && std::ranges::all_of(*inside, [&](auto const& file) { return files.file_kind(file, LinkHandling::DoNotFollow) == FileKind::RegularFile; });
    };
    return std::ranges::all_of(*entries, [&](std::filesystem::path const& entry) {
        std::string name = utf8_from_path(entry.filename());
        auto kind = files.file_kind(entry, LinkHandling::DoNotFollow);
        if (name == KEPT_THEME_NAMES)
            return kind == FileKind::RegularFile;
        if (name == KEPT_THEME_FOLDER)
            return kind == FileKind::Directory && only_files(entry);
        auto dot = name.rfind('.');
        if (dot == std::string::npos || !find_role(std::string_view(name).substr(0, dot)))
            return false;
        std::string_view extension = std::string_view(name).substr(dot);
        return (extension == ".cur" || extension == ".ani") && files.file_kind(entry, LinkHandling::DoNotFollow) == FileKind::RegularFile;
    });
}

void remove_leftover(FileSystem const& files, std::filesystem::path const& path, std::vector<std::string>& removed)
{
    if (files.remove_all(path))
        removed.push_back("removed " + shown_path(path));
}

// One pack folder being replaced, as REPLACEMENTS_FILE_NAME records it.
struct Replacement {
    std::string pack_id;
    // The folder's name in the library root.
    std::string folder;
    // Where the previous folder is kept, in the library root; nothing when there was none.
    std::optional<std::string> previous;
    // The fingerprint of the new record.
    std::string fingerprint;
};

// The record file: every replacement of the change, in the order they were made.
struct Replacements {
    std::vector<Replacement> replacements;
};

}

template <>
struct JsonRecord<Replacement> {
    static constexpr std::string_view EXPECTED = "struct Replacement";
    static constexpr std::tuple FIELDS {
        json_field("packId", &Replacement::pack_id),
        json_field("folder", &Replacement::folder),
        json_field("previous", &Replacement::previous),
        json_field("fingerprint", &Replacement::fingerprint),
    };
};

template <>
struct JsonRecord<Replacements> {
    static constexpr std::string_view EXPECTED = "struct Replacements";
    static constexpr std::tuple FIELDS { json_field("replacements", &Replacements::replacements) };
};

namespace {

std::string write_replacements(std::vector<Replacement> const& replacements)
{
    return compact_json(Replacements { replacements }) + "\n";
}

// A name this program gives a folder in the library root: one path component.
bool is_folder_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

Result<std::vector<Replacement>> read_replacements(std::string const& json)
{
    auto record = parse_json_record<Replacements>(json);
    bool named_well = record && std::ranges::all_of(record->replacements, [](Replacement const& replacement) {
        return is_folder_name(replacement.folder) && (!replacement.previous || is_folder_name(*replacement.previous));
    });
    if (!named_well)
        return failure("the record of replaced pack folders is unreadable");
    return std::move(record->replacements);
}

Result<void> save_replacements(FileSystem const& files, std::filesystem::path const& app_data, std::vector<Replacement> const& replacements)
{
    auto path = app_data / REPLACEMENTS_FILE_NAME;
    auto temporary = app_data / (std::string(REPLACEMENTS_FILE_NAME) + ".tmp");
    TAMSI_TRY_VOID(files.write_file_durably(temporary, write_replacements(replacements)));
    TAMSI_TRY_VOID(files.rename(temporary, path));
    return files.sync_directory(app_data);
}

bool is_folder(FileReader const& files, std::filesystem::path const& path)
{
    return files.file_kind(path, LinkHandling::DoNotFollow) == FileKind::Directory;
}

// Finishes or undoes each replacement of the record: finished where the saved catalog holds the
// pack's new record and its new folder is in place, undone everywhere else. Every step can run
// again after a crash in the middle of it; the record goes last.
Result<void> settle_replacements(FileSystem const& files, std::filesystem::path const& app_data, std::vector<std::string>& settled)
{
    auto path = app_data / REPLACEMENTS_FILE_NAME;
    if (!files.file_kind(path, LinkHandling::DoNotFollow))
        return {};
    auto text = files.read_file(path, MAX_REPLACEMENTS_FILE_BYTES);
    if (!text)
        return failure(text.error());
    auto replacements = TAMSI_TRY(read_replacements(*text));
    auto root = TAMSI_TRY(library_root(files));
    auto catalog = read_imported_catalog(files);
    for (auto const& replacement : std::views::reverse(replacements)) {
        auto folder = root / path_from_utf8(replacement.folder);
        auto previous = replacement.previous ? std::optional(root / path_from_utf8(*replacement.previous)) : std::nullopt;
        bool in_place = is_folder(files, folder);
        bool kept = previous && is_folder(files, *previous);
        bool committed = in_place && catalog && std::ranges::any_of(catalog->packs, [&](LocalPack const& pack) {
            return pack.id == replacement.pack_id && pack.folder == replacement.folder && pack.fingerprint == replacement.fingerprint;
        });
        if (committed) {
            if (kept)
                TAMSI_TRY_VOID(files.remove_all(*previous));
            continue;
        }
        if (kept) {
            // The previous folder goes back, over whatever of the new one is there.
            TAMSI_TRY_VOID(files.remove_all(folder));
            TAMSI_TRY_VOID(files.rename(*previous, folder));
            settled.push_back("put back " + shown_path(folder));
        } else if (!previous && in_place) {
            // There was no folder before: the new one goes.
            TAMSI_TRY_VOID(files.remove_all(folder));
            settled.push_back("removed " + shown_path(folder));
        }
        // With a previous folder expected and none kept, the folder never moved.
    }
    (void)files.sync_directory(root);
    return files.remove_file(path);
}

// Nobody else is changing the library while the lock is held, so every staging folder and
// temporary file there belongs to a change that ended without finishing.
std::vector<std::string> clean_leftovers(FileSystem const& files, std::filesystem::path const& app_data)
{
    std::vector<std::string> removed;
    if (auto entries = files.list_directory(app_data)) {
        for (auto const& entry : *entries) {
            std::string name = utf8_from_path(entry.filename());
            bool temporary = name.starts_with("user-cursors.json") || name.starts_with(REPLACEMENTS_FILE_NAME);
            if (temporary && name.ends_with(".tmp") && files.file_kind(entry, LinkHandling::DoNotFollow))
                remove_leftover(files, entry, removed);
        }
    }
    auto root = library_root(files);
    if (!root)
        return removed;
    auto entries = files.list_directory(*root);
    if (!entries)
        return removed;
    for (auto const& entry : *entries) {
        std::string name = utf8_from_path(entry.filename());
        if (!name.starts_with('.'))
            continue;
        if (std::ranges::any_of(STAGING_KINDS, [&](StagingKind const* kind) { return name.ends_with(kind->suffix); })) {
            remove_leftover(files, entry, removed);
        } else if (name.ends_with(REPLACED_SUFFIX)) {
            // A replacement that stopped between its two renames: the pack goes back into place.
            auto original = *root / path_from_utf8(std::string_view(name).substr(1, name.size() - 1 - std::strlen(REPLACED_SUFFIX)));
            if (!files.file_kind(original, LinkHandling::DoNotFollow) && files.rename(entry, original)) {
                removed.push_back("put back " + shown_path(original));
                continue;
            }
            remove_leftover(files, entry, removed);
        }
    }
    // Pack folders whose record never got saved. A catalog that cannot be read names nothing we
    // could trust, so then nothing is removed. Records are compared by where their folders resolve
    // to, however they spell them.
    auto catalog = read_imported_catalog(files);
    if (!catalog)
        return removed;
    std::vector<std::filesystem::path> named;
    for (LocalPack const& pack : catalog->packs) {
        if (auto folder = files.canonical_path(*root / path_from_utf8(pack.folder)))
            named.push_back(folder->path);
    }
    if (auto refreshed = files.list_directory(*root)) {
        for (auto const& entry : *refreshed) {
            std::string name = utf8_from_path(entry.filename());
            if (name.starts_with('.') || files.file_kind(entry, LinkHandling::DoNotFollow) != FileKind::Directory)
                continue;
            auto folder = files.canonical_path(entry);
            if (!folder || std::ranges::any_of(named, [&](std::filesystem::path const& used) { return path_lies_under(used, folder->path); }))
                continue;
            if (is_program_made_pack(files, entry))
                remove_leftover(files, entry, removed);
        }
    }
    return removed;
}

}

LibraryChange::LibraryChange(FileSystem const& files, std::filesystem::path app_data, std::unique_ptr<FileLock> lock)
    : m_files(&files)
    , m_app_data(std::move(app_data))
    , m_lock(std::move(lock))
{
}

LibraryChange::~LibraryChange()
{
    if (!m_lock || !m_replacing)
        return;
    // A change that ends before its catalog was saved: the previous folders go back.
    std::vector<std::string> settled;
    if (auto done = settle_replacements(*m_files, m_app_data, settled); !done)
        std::clog << "Cursor library: an unfinished replacement is left for the next change: " << done.error() << "\n";
}

Result<void> LibraryChange::replace_pack_folder(std::filesystem::path const& staging, std::filesystem::path const& destination,
    std::string const& pack_id, std::string const& fingerprint, std::string_view replace_error, std::string_view finish_error)
{
    FileSystem const& files = *m_files;
    auto root = destination.parent_path();
    auto finish_failure = [&](std::string const& error) { return failure(fmt::format("{}{}", finish_error, error)); };
    // The files were flushed as they were written; their names in the staging folder now.
    if (auto synced = files.sync_directory(staging); !synced)
        return finish_failure(synced.error());

    auto name = utf8_from_path(destination.filename());
    // Every replacement of this change so far, read back from the record.
    std::vector<Replacement> replacements;
    if (auto text = files.read_file(m_app_data / REPLACEMENTS_FILE_NAME, MAX_REPLACEMENTS_FILE_BYTES); text && m_replacing) {
        auto recorded = read_replacements(*text);
        if (!recorded)
            return finish_failure(recorded.error());
        replacements = std::move(*recorded);
    }
    // A folder this change has replaced already holds its own new files, and its previous folder
    // stays where the first replacement put it.
    auto earlier = std::ranges::find(replacements, name, &Replacement::folder);
    bool replaced_before = earlier != replacements.end();
    std::optional<std::string> previous;
    if (replaced_before) {
        earlier->pack_id = pack_id;
        earlier->fingerprint = fingerprint;
    } else {
        if (files.file_kind(destination, LinkHandling::DoNotFollow)) {
            previous = "." + name + REPLACED_SUFFIX;
            // A stale folder of that name goes before the record names it as the previous folder.
            if (auto removed = files.remove_all(root / path_from_utf8(*previous)); !removed)
                return failure(fmt::format("{}{}", replace_error, removed.error()));
        }
        replacements.push_back({ pack_id, name, previous, fingerprint });
    }
    // Recorded before anything moves, so that a crash from here on is settled by the next change.
    if (auto saved = save_replacements(files, m_app_data, replacements); !saved)
        return finish_failure(saved.error());
    m_replacing = true;

    if (replaced_before) {
        if (auto removed = files.remove_all(destination); !removed)
            return failure(fmt::format("{}{}", replace_error, removed.error()));
    } else if (previous) {
        auto aside = root / path_from_utf8(*previous);
        if (auto moved = files.rename(destination, aside); !moved)
            return failure(fmt::format("{}{}", replace_error, moved.error()));
    }
    if (auto renamed = files.rename(staging, destination); !renamed)
        return finish_failure(renamed.error());
    if (auto synced = files.sync_directory(root); !synced)
        return finish_failure(synced.error());
    return {};
}

void LibraryChange::finish_replacements()
{
    if (!m_replacing)
        return;
    // The catalog naming the new folders is saved: settling now finds every replacement finished.
    std::vector<std::string> settled;
    if (auto done = settle_replacements(*m_files, m_app_data, settled); !done)
        std::clog << "Cursor library: an unfinished replacement is left for the next change: " << done.error() << "\n";
    m_replacing = false;
}

Result<LibraryChange> lock_library(FileSystem const& files, std::chrono::milliseconds wait)
{
    auto app_data = files.app_data_folder();
    if (!app_data)
        return failure("Cursor library is unavailable: " + app_data.error());
    if (auto created = files.create_directories(*app_data); !created)
        return failure("Could not create import directory: " + created.error());
    auto path = *app_data / LOCK_FILE_NAME;
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto lock = files.try_lock_file(path);
        if (!lock)
            return failure("Could not lock the cursor library: " + lock.error());
        if (*lock) {
            LibraryChange change(files, *app_data, std::move(*lock));
            std::vector<std::string> settled;
            if (auto done = settle_replacements(files, *app_data, settled); !done)
                return failure("Could not finish an interrupted change of the cursor library: " + done.error());
            for (auto const& line : settled)
                std::clog << "Cursor library: " << line << " left by an interrupted change\n";
            change.set_removed_leftovers(std::move(settled));
            return change;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(LOCK_POLL);
    }
    // A holder of this program writes its process id into the lock file and clears it before it lets
    // go; an empty, half-written or unreadable file is a holder that did not write it.
    if (auto text = files.read_file(path, MAX_LOCK_FILE_BYTES); text && !text->empty() && text->size() <= 20
        && std::ranges::all_of(*text, [](char c) { return c >= '0' && c <= '9'; }))
        return failure(fmt::format("Another Tamsi Cursors process (process id {}) is changing the cursor library; try again when it has finished", *text));
    return failure("Another process holds the cursor library; try again when it has finished");
}

Result<LibraryChange> begin_library_change(FileSystem const& files, std::chrono::milliseconds wait)
{
    LibraryChange change = TAMSI_TRY(lock_library(files, wait));
    auto app_data = TAMSI_TRY(files.app_data_folder());
    auto removed = clean_leftovers(files, app_data);
    for (auto const& line : removed)
        std::clog << "Cursor library: " << line << " left by an interrupted change\n";
    auto lines = change.removed_leftovers();
    lines.insert(lines.end(), removed.begin(), removed.end());
    change.set_removed_leftovers(std::move(lines));
    return change;
}

}
