#pragma once

#include "catalog/catalog.hpp"
#include "catalog/roles.hpp"
#include "platform.hpp"
#include "scheme_script.hpp"

#include <filesystem>
#include <memory>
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

    // Lets go of whatever was made from `pack` outside the library, once the pack is removed and
    // not in use; best effort.
    virtual void forget(LocalPack const& pack) const = 0;

    // The cursor themes installed on this computer that this program did not make, by name. The
    // error says why the settings could not be read.
    virtual Result<std::vector<InstalledTheme>> installed_themes() const = 0;

    // Makes the installed theme `id` the user's cursors as it is, with the same backup, rollback
    // and restore as apply. Runs under the library's lock, which its caller holds.
    virtual Result<void> apply_installed_theme(std::string_view id) const = 0;
};

// The error of apply_installed_theme for a theme that is not among installed_themes.
inline std::string theme_not_installed(std::string_view id)
{
    return "Cursor theme " + std::string(id) + " is not installed";
}

// The cursor scheme of the system the program was built for.
std::unique_ptr<CursorScheme> make_native_cursor_scheme(Platform const& platform);

}
