/*
 * Shows the cursor library folder or a pack's author link on the desktop. Both public functions
 * first settle the target, by creating the folder or by looking up and checking the link, and then
 * share one step that picks the supplied opener or the platform's shell opener. Each failure after
 * the lookup names the step that failed.
 */
#include "openers.hpp"

#include "catalog/library.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace tamsi {

std::string_view const creator_profile_prefix = TAMSI_CREATOR_PROFILE_PREFIX;

bool is_allowed_creator_profile(std::string_view url, std::string_view prefix)
{
    if (!url.starts_with(prefix))
        return false;
    // Explorer reads its command line with rules of its own, so a link that could end its quoted
    // argument is refused rather than trusted to the quoting.
    return std::ranges::none_of(url, [](char c) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and so refused as
        // below 0x20; as unsigned, 0xC3 is 195 and passes.
        auto byte = static_cast<unsigned char>(c);
        return byte == '"' || byte <= 0x20 || byte == 0x7F;
    });
}

namespace {

// What the desktop's opener says by its exit status (xdg-utils' statuses).
std::string_view opener_status_text(std::uint32_t status)
{
    switch (status) {
    case 1:
        return "was given a command line it does not take";
    case 2:
        return "found no such file or folder";
    case 3:
        return "found no program to open it";
    case 4:
        return "could not open it";
    default:
        return "failed";
    }
}

}

Result<void> start_shell_opener(Programs const& programs, std::filesystem::path const& opener, std::string const& target)
{
    // The target is a single argument, so a path with spaces stays in one piece.
    std::string const arguments[] = { target };
    auto status = TAMSI_TRY(programs.start_program_watched(opener, arguments, OPENER_WATCH));
    // No status means the opener was still running when the watch ended, which counts as success.
    // A status outside 1 to 4, such as 9, reads "failed (exit status 9)".
    if (status && *status != 0)
        return failure(fmt::format("{} {} (exit status {})", utf8_from_path(opener), opener_status_text(*status), *status));
    return {};
}

namespace {

Result<void> open_with_desktop(Programs const& programs, Desktop const& desktop, DesktopOpener* opener, DesktopOpener::Target kind, std::string const& target)
{
    // The supplied opener's result is final: when it fails, the shell opener is not tried as well.
    if (opener)
        return opener->open(kind, target);
    return start_shell_opener(programs, desktop.shell_opener(), target);
}

}

Result<void> open_cursor_library(FileSystem const& files, Programs const& programs, Desktop const& desktop, DesktopOpener* opener)
{
    auto folder = files.app_data_folder();
    if (!folder)
        return failure("Cursor library is unavailable: " + folder.error());
    auto root = *folder / "cursor-imports";
    // Done before opening, so a library that has never been used still has a folder to show.
    if (auto created = files.create_directories(root); !created)
        return failure("Could not create cursor library: " + created.error());
    if (auto started = open_with_desktop(programs, desktop, opener, DesktopOpener::Target::Folder, utf8_from_path(root)); !started)
        return failure("Could not open cursor library: " + started.error());
    return {};
}

Result<void> open_creator_profile(FileSystem const& files, Programs const& programs, Desktop const& desktop, std::string_view pack_id, DesktopOpener* opener)
{
    auto catalog = TAMSI_TRY(list_packs(files));
    // Only the first pack with this id counts, even when a later one has another link.
    auto pack = std::ranges::find(catalog.packs, pack_id, &LocalPack::id);
    if (pack == catalog.packs.end())
        return failure("Cursor pack is not in the local catalog");
    // The caller names only a pack; the link itself comes from the catalog and must pass this
    // check before an opener sees it.
    if (!is_allowed_creator_profile(pack->author_url, creator_profile_prefix))
        return failure("Creator profile is not an allowed DeviantArt URL");
    if (auto started = open_with_desktop(programs, desktop, opener, DesktopOpener::Target::Link, pack->author_url); !started)
        return failure("Could not open creator profile: " + started.error());
    return {};
}

}
