#include "library_change.hpp"

#include "library.hpp"
#include "roles.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <set>
#include <thread>

namespace tamsi {

namespace {

constexpr char const LOCK_FILE_NAME[] = "library.lock";
constexpr char const REPLACED_SUFFIX[] = "-replaced";
constexpr std::chrono::milliseconds LOCK_POLL { 25 };

bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> suffixes)
{
    return std::ranges::any_of(suffixes, [&](std::string_view suffix) { return name.ends_with(suffix); });
}

// A folder as this program makes a pack: only regular files named by a role key and ".cur" or ".ani".
bool is_program_made_pack(Platform const& platform, std::filesystem::path const& folder)
{
    auto entries = platform.list_directory(folder);
    if (!entries)
        return false;
    return std::ranges::all_of(*entries, [&](std::filesystem::path const& entry) {
        std::string name = utf8_from_path(entry.filename());
        auto dot = name.rfind('.');
        if (dot == std::string::npos || !find_role(std::string_view(name).substr(0, dot)))
            return false;
        std::string_view extension = std::string_view(name).substr(dot);
        return (extension == ".cur" || extension == ".ani") && platform.file_kind(entry, LinkHandling::DoNotFollow) == FileKind::RegularFile;
    });
}

void remove_leftover(Platform const& platform, std::filesystem::path const& path, std::vector<std::string>& removed)
{
    if (platform.remove_all(path))
        removed.push_back("removed " + utf8_from_path(path));
}

// Nobody else is changing the library while the lock is held, so every staging folder and
// temporary file there belongs to a change that ended without finishing.
std::vector<std::string> clean_leftovers(Platform const& platform, std::filesystem::path const& app_data)
{
    std::vector<std::string> removed;
    if (auto entries = platform.list_directory(app_data)) {
        for (auto const& entry : *entries) {
            std::string name = utf8_from_path(entry.filename());
            if (name.starts_with("user-cursors.json") && name.ends_with(".tmp") && platform.file_kind(entry, LinkHandling::DoNotFollow))
                remove_leftover(platform, entry, removed);
        }
    }
    auto root = library_root(platform);
    if (!root)
        return removed;
    auto entries = platform.list_directory(*root);
    if (!entries)
        return removed;
    for (auto const& entry : *entries) {
        std::string name = utf8_from_path(entry.filename());
        if (!name.starts_with('.'))
            continue;
        if (ends_with_any(name, { "-importing", "-downloading" })) {
            remove_leftover(platform, entry, removed);
        } else if (name.ends_with(REPLACED_SUFFIX)) {
            // A replacement that stopped between its two renames: the pack goes back into place.
            auto original = *root / path_from_utf8(std::string_view(name).substr(1, name.size() - 1 - std::strlen(REPLACED_SUFFIX)));
            if (!platform.file_kind(original, LinkHandling::DoNotFollow) && platform.rename(entry, original)) {
                removed.push_back("put back " + utf8_from_path(original));
                continue;
            }
            remove_leftover(platform, entry, removed);
        }
    }
    // Pack folders whose record never got saved. A catalog that cannot be read names nothing we
    // could trust, so then nothing is removed.
    auto catalog = read_imported_catalog(platform);
    if (!catalog)
        return removed;
    std::set<std::string> named;
    for (LocalPack const& pack : catalog->packs)
        named.insert(pack.folder);
    if (auto refreshed = platform.list_directory(*root)) {
        for (auto const& entry : *refreshed) {
            std::string name = utf8_from_path(entry.filename());
            if (name.starts_with('.') || named.contains(name) || platform.file_kind(entry, LinkHandling::DoNotFollow) != FileKind::Directory)
                continue;
            if (is_program_made_pack(platform, entry))
                remove_leftover(platform, entry, removed);
        }
    }
    return removed;
}

}

Result<LibraryChange> lock_library(Platform const& platform, std::chrono::milliseconds wait)
{
    auto app_data = platform.app_data_folder();
    if (!app_data)
        return failure("Cursor library is unavailable: " + app_data.error());
    if (auto created = platform.create_directories(*app_data); !created)
        return failure("Could not create import directory: " + created.error());
    auto path = *app_data / LOCK_FILE_NAME;
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto lock = platform.try_lock_file(path);
        if (!lock)
            return failure("Could not lock the cursor library: " + lock.error());
        if (*lock)
            return LibraryChange(std::move(*lock));
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(LOCK_POLL);
    }
    // A holder of this program writes its process id into the lock file and clears it before it lets
    // go; an empty, half-written or unreadable file is a holder that did not write it.
    if (auto text = platform.read_file(path); text && !text->empty() && text->size() <= 20
        && std::ranges::all_of(*text, [](char c) { return c >= '0' && c <= '9'; }))
        return failure(fmt::format("Another Tamsi Cursors process (process id {}) is changing the cursor library; try again when it has finished", *text));
    return failure("Another process holds the cursor library; try again when it has finished");
}

Result<LibraryChange> begin_library_change(Platform const& platform, std::chrono::milliseconds wait)
{
    LibraryChange change = TAMSI_TRY(lock_library(platform, wait));
    auto app_data = TAMSI_TRY(platform.app_data_folder());
    auto removed = clean_leftovers(platform, app_data);
    for (auto const& line : removed)
        std::clog << "Cursor library: " << line << " left by an interrupted change\n";
    change.set_removed_leftovers(std::move(removed));
    return change;
}

Result<void> replace_pack_folder(Platform const& platform, std::filesystem::path const& staging, std::filesystem::path const& destination,
    std::string_view replace_error, std::string_view finish_error)
{
    auto root = destination.parent_path();
    auto finish_failure = [&](std::string const& error) { return failure(fmt::format("{}{}", finish_error, error)); };
    // The files were flushed as they were written; their names in the staging folder now.
    if (auto synced = platform.sync_directory(staging); !synced)
        return finish_failure(synced.error());
    if (platform.file_kind(destination, LinkHandling::DoNotFollow)) {
        auto exchanged = platform.exchange_directories(staging, destination);
        if (!exchanged)
            return finish_failure(exchanged.error());
        if (*exchanged) {
            if (auto synced = platform.sync_directory(root); !synced)
                return finish_failure(synced.error());
            // The previous pack now sits in the staging folder; a leftover of it is cleared later.
            (void)platform.remove_all(staging);
            return {};
        }
        auto aside = root / path_from_utf8("." + utf8_from_path(destination.filename()) + REPLACED_SUFFIX);
        if (auto removed = platform.remove_all(aside); !removed)
            return failure(fmt::format("{}{}", replace_error, removed.error()));
        if (auto moved = platform.rename(destination, aside); !moved)
            return failure(fmt::format("{}{}", replace_error, moved.error()));
        if (auto renamed = platform.rename(staging, destination); !renamed) {
            // Best effort: the previous pack back in its place.
            (void)platform.rename(aside, destination);
            return finish_failure(renamed.error());
        }
        if (auto synced = platform.sync_directory(root); !synced)
            return finish_failure(synced.error());
        (void)platform.remove_all(aside);
        return {};
    }
    if (auto renamed = platform.rename(staging, destination); !renamed)
        return finish_failure(renamed.error());
    if (auto synced = platform.sync_directory(root); !synced)
        return finish_failure(synced.error());
    return {};
}

}
