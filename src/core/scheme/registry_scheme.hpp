#pragma once

#include "cursor_scheme.hpp"
#include "desktop.hpp"
#include "file_system.hpp"
#include "registry_tool.hpp"

namespace tamsi {

// The cursor scheme as Windows keeps it: values under HKCU\Control Panel\Cursors, written with the
// registry tool. The scheme in place before the first apply is exported once to
// "cursor-scheme-backup.reg" and imported again whenever writing a new scheme or reloading the
// cursors fails. The default is the Windows Aero scheme from the Windows folder's "Cursors" folder,
// written under the name "Windows Aero" with no backup and no rollback, together with the base
// size from before the first size change.
class RegistryCursorScheme final : public CursorScheme {
public:
    RegistryCursorScheme(FileSystem const& files, RegistryTool const& registry, Desktop const& desktop)
        : m_files(files)
        , m_registry(registry)
        , m_desktop(desktop)
    {
    }

    Result<void> apply(LocalPack const& pack, std::span<SchemeValue const, ROLE_COUNT> values) const override;
    Result<void> restore_default() const override;
    // True when a value of the current scheme names a file in `folder`.
    Result<bool> in_use(LocalPack const& pack, std::filesystem::path const& folder) const override;
    // Nothing of a pack lives outside the library.
    Result<CursorsInUse> cursors_in_use(std::span<PlacedPack const> packs) const override;
    void forget(LocalPack const&) const override { }
    // Windows keeps no cursor themes outside the registry's schemes, which this program does not list.
    Result<std::vector<InstalledTheme>> installed_themes() const override { return std::vector<InstalledTheme> {}; }
    Result<InstalledTheme> installed_theme(std::string_view id) const override { return failure(theme_not_installed(id)); }
    Result<void> apply_installed_theme(std::string_view id) const override;
    // The user's CursorBaseSize, and the sizes of the scheme's Arrow file.
    Result<CursorSize> cursor_size() const override;
    // Writes CursorBaseSize (REG_DWORD) with a script of its own and reloads the cursors, after
    // keeping the value from before the first change in "cursor-size-backup.json"; puts the value
    // from before back when either fails.
    Result<void> set_cursor_size(std::uint32_t size) const override;

private:
    FileSystem const& m_files;
    RegistryTool const& m_registry;
    Desktop const& m_desktop;
};

}
