#pragma once

// A private desktop session for tests: a home folder of its own, a keyfile settings backend for
// GSettings, a folder of stand-in desktop tools on PATH, and a virtual X display. Nothing reaches
// the machine's real settings.

#include "temp_folder.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace tamsi::testing {

class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(DesktopSession const&) = delete;
    DesktopSession& operator=(DesktopSession const&) = delete;

    std::filesystem::path const& home() const { return m_home; }
    std::filesystem::path themes() const { return m_home / ".local" / "share" / "icons"; }
    std::filesystem::path legacy_themes() const { return m_home / ".icons"; }
    std::filesystem::path default_index() const { return legacy_themes() / "default" / "index.theme"; }
    std::filesystem::path app_folder() const { return m_home / ".local" / "share" / "com.qorv.tamsi-cursors"; }

    // A stand-in desktop tool on PATH: a shell script with this body, which also appends its
    // arguments, one line per run, to tool_log(name).
    void add_tool(std::string const& name, std::string const& body);
    std::vector<std::string> tool_log(std::string const& name) const;
    // plasma-apply-cursortheme as the real one behaves: it writes its theme as [Mouse] cursorTheme
    // into kcminputrc (its line edited, else added to the group, else the group added), then runs
    // `body`.
    void add_plasma_tool(std::string const& body = "exit 0");
    std::filesystem::path plasma_file() const { return m_home / ".config" / "kcminputrc"; }

    // The GNOME cursor theme as gsettings prints it ('name'), and setting it. Both go through
    // the real gsettings on the session's keyfile, whatever backend the program is pointed at.
    std::string gnome_cursor_theme() const;
    void set_gnome_cursor_theme(std::string const& name) const;
    // `gsettings ARGUMENTS` on the session's keyfile, its output without the final line end.
    std::string gsettings(std::string const& arguments) const;

    // The file where the keyfile backend keeps every value set, and its bytes ("" where none).
    std::filesystem::path settings_keyfile() const { return m_home / ".config" / "glib-2.0" / "settings" / "keyfile"; }
    std::string settings_keyfile_bytes() const;
    // Schemas compiled from the XML files in `folder` are installed beside the system's.
    void add_schemas(std::filesystem::path const& folder);
    // The keyfile's folder can be read but no longer written: a read-only mount over it when the
    // test runs as root (whom permissions do not stop), else its permissions. Undone by the session.
    void make_settings_read_only();

    // Starts Xvfb and points DISPLAY at it; it ends with the session.
    void start_display();

    // Names in a folder that start with `prefix`, sorted.
    std::vector<std::string> names_starting(std::filesystem::path const& folder, std::string const& prefix) const;

private:
    TempFolder m_folder;
    std::filesystem::path m_home;
    std::filesystem::path m_tools;
    int m_display_pid { -1 };
    std::filesystem::path m_read_only;
};

// Runs a command line in the session's environment and gives its standard output.
std::string run_shell(std::string const& command);

}
