#pragma once

#include "catalog/catalog.hpp"
#include "catalog/roles.hpp"
#include "change_report.hpp"
#include "platform.hpp"
#include "scheme_script.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// A cursor theme the desktop already has, outside the library: on Linux an Xcursor theme folder.
struct InstalledTheme {
    // What the desktop settings name it by: its folder's name.
    std::string id;
    // Its own name for itself, else the id.
    std::string name;
    // The folder it lies in (UTF-8), the first of that name in the desktop's search order.
    std::string folder;
    // Whether the desktop's cursors are this theme now.
    bool active { false };
};

// The cursor size the desktop uses and the sizes it can be set to.
struct CursorSize {
    // The size set now, in pixels; nothing when no setting names one.
    std::optional<std::uint32_t> size;
    // The nominal sizes the active cursors have, ascending and distinct.
    std::vector<std::uint32_t> sizes;

    bool operator==(CursorSize const&) const = default;
};

// Which of the library's packs the desktop's cursors come from, and what a revert brings back.
struct CursorsInUse {
    // The pack in use, when they come from one.
    std::optional<std::string> pack_id;
    // The cursor theme restore_default puts back, where the settings from before name one;
    // nothing for the desktop's own default or where they cannot tell.
    std::optional<std::string> revert_to;

    bool operator==(CursorsInUse const&) const = default;
};

// A library pack and the folder its files are in.
struct PlacedPack {
    LocalPack const* pack;
    std::filesystem::path folder;
};

// The sizes offered when those of the active cursors cannot be read: the common steps between
// the usual size and a large one.
inline constexpr std::array<std::uint32_t, 5> FALLBACK_CURSOR_SIZES { 24, 32, 48, 64, 96 };

// The desktop's cursor settings, as this program changes them: the Windows registry scheme, or an
// Xcursor theme on Linux. One is chosen where the platform is made; the commands that apply,
// restore and remove packs go through it and never ask which it is. Every call but restore_default
// runs under the library's lock, which its caller holds.
class CursorScheme {
public:
    virtual ~CursorScheme() = default;

    // Makes `pack` the user's cursors. `values` are its role files in role-table order,
    // tested and canonical, each absent where the pack has no cursor for the role. What was in
    // place before is kept for restore_default, and is in place again when this fails.
    virtual Result<void> apply(LocalPack const& pack, std::span<SchemeValue const, ROLE_COUNT> values) const = 0;

    // Returns the user's cursors to the desktop's default, as it was before this program changed it.
    virtual Result<void> restore_default() const = 0;

    // Whether the user's current cursors come from `pack`, whose files are in `folder`. The error
    // says why the settings could not be read.
    virtual Result<bool> in_use(LocalPack const& pack, std::filesystem::path const& folder) const = 0;

    // Which of `packs` the user's current cursors come from (the first), and what restore_default
    // brings back, reading the settings once. The error says why they could not be read.
    virtual Result<CursorsInUse> cursors_in_use(std::span<PlacedPack const> packs) const = 0;

    // Lets go of whatever was made from `pack` outside the library, once the pack is removed and
    // not in use; best effort.
    virtual void forget(LocalPack const& pack) const = 0;

    // The cursor themes installed on this computer that this program did not make, by name. The
    // error says why the settings could not be read.
    virtual Result<std::vector<InstalledTheme>> installed_themes() const = 0;

    // The installed theme `id`, found without reading the desktop settings (so its `active` is
    // false), or the error theme_not_installed(id).
    virtual Result<InstalledTheme> installed_theme(std::string_view id) const = 0;

    // Makes the installed theme `id` the user's cursors as it is, with the same backup, rollback
    // and restore as apply. Runs under the library's lock, which its caller holds.
    virtual Result<void> apply_installed_theme(std::string_view id) const = 0;

    // The size set now and the sizes the active cursors have. The error says why the settings
    // could not be read.
    virtual Result<CursorSize> cursor_size() const = 0;

    // Makes `size`, which must be one of cursor_size().sizes, the user's cursor size everywhere the
    // desktop reads it. What was set before the first size change is kept for restore_default, and
    // is in place again when this fails. Runs under the library's lock, which its caller holds.
    virtual Result<void> set_cursor_size(std::uint32_t size) const = 0;

    // Every place of this computer's settings that names a cursor theme or size, as a JSON
    // object; read only. Linux desktops keep the cursor in many places, Windows in one.
    virtual Result<std::string> where_cursor_is_set() const { return failure("Where the cursor is set is reported on Linux only"); }

    // The places the last successful apply, size change or restore of this run wrote, and when each
    // takes effect; nothing before the first. A failed change leaves the report as it was.
    std::optional<ChangeReport> change_report() const { return m_changes.last(); }

protected:
    // Each scheme records its changes here once they have succeeded.
    ChangeReportLog m_changes;
};

// The error of set_cursor_size for a size the active cursors do not have.
inline std::string size_not_offered(std::int64_t size)
{
    return "The active cursors have no size " + std::to_string(size);
}

// The error of installed_theme and apply_installed_theme for a theme that is not among installed_themes.
inline std::string theme_not_installed(std::string_view id)
{
    return "Cursor theme " + std::string(id) + " is not installed";
}

// The cursor scheme of the system the program was built for.
std::unique_ptr<CursorScheme> make_native_cursor_scheme(Platform const& platform);

}
