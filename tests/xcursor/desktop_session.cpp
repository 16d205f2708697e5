/*
 * Points the whole process at a temporary home and tool folder through environment variables,
 * which the program under test and every command it starts then inherit. The constructor sets this
 * base; the methods that add tools, schemas, a read-only folder or a display build on it, and
 * gsettings and run_shell read results back through child processes. The environment is shared by
 * the process, so with two sessions alive the one constructed last decides HOME and PATH, and
 * these stay set after a session ends. The ASSERT macros return only from the method they stand
 * in, so a failed setup step does not by itself stop the calling test.
 */
#include "desktop_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

namespace tamsi::testing {

DesktopSession::DesktopSession()
    : m_home(m_folder.path() / "home")
    , m_tools(m_folder.path() / "tools")
{
    std::filesystem::create_directories(m_home);
    std::filesystem::create_directories(m_tools);
    ::setenv("HOME", m_home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_home / ".local" / "share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_home / ".config").c_str(), 1);
    // gsettings keeps its values in $XDG_CONFIG_HOME/glib-2.0/settings/keyfile, never in dconf.
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::unsetenv("GSETTINGS_SCHEMA_DIR");
    ::setenv("PATH", (m_tools.string() + ":/usr/bin:/bin").c_str(), 1);
    // No display either, until start_display: xrdb would change the resources of the one it finds.
    for (char const* name : { "XCURSOR_PATH", "XCURSOR_THEME", "XCURSOR_SIZE", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "SWAYSOCK",
             "HYPRLAND_INSTANCE_SIGNATURE" })
        ::unsetenv(name);
}

// The body runs before the members are destroyed, so the read-only mount or permissions are undone
// while m_folder still exists.
DesktopSession::~DesktopSession()
{
    ::unsetenv("GSETTINGS_SCHEMA_DIR");
    if (!m_read_only.empty()) {
        if (::geteuid() == 0)
            ::umount2(m_read_only.c_str(), MNT_DETACH);
        else
            std::filesystem::permissions(m_read_only, std::filesystem::perms::owner_all);
    }
    // Skips both the initial -1 and a failed fork: kill with -1 would signal every process the
    // user may signal. The waitpid reaps the server, so none is left as a zombie.
    if (m_display_pid > 0) {
        ::kill(m_display_pid, SIGTERM);
        ::waitpid(m_display_pid, nullptr, 0);
    }
}

void DesktopSession::add_tool(std::string const& name, std::string const& body)
{
    auto path = m_tools / name;
    auto log = m_tools / (name + ".log");
    // The log line comes before the body, so a run whose body exits at once or fails is still
    // logged. Adding a tool again under the same name replaces the script and keeps its log.
    write_text_file(path, "#!/bin/sh\necho \"$*\" >> '" + log.string() + "'\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

void DesktopSession::add_plasma_tool(std::string const& body)
{
    // The awk script matches on a copy of each line without its carriage return but prints the
    // original. With "[Mouse]" followed directly by "[Other]", the second header finds mouse set
    // and done unset, so the theme line goes in before it. Further cursorTheme lines in the group
    // are dropped, and an empty file gets both lines from END. Output goes to a second file
    // because redirecting onto the input would empty it before awk reads it.
    auto file = plasma_file().string();
    add_tool("plasma-apply-cursortheme",
        "file='" + file + "'\n"
        "mkdir -p \"$(dirname \"$file\")\"; [ -f \"$file\" ] || : > \"$file\"\n"
        "awk -v theme=\"$1\" '\n"
        "  { line = $0; sub(/\\r$/, \"\", line) }\n"
        "  line ~ /^\\[/ { if (mouse && !done) { print \"cursorTheme=\" theme; done = 1 } mouse = line == \"[Mouse]\"; print; next }\n"
        "  mouse && line ~ /^cursorTheme=/ { if (!done) print \"cursorTheme=\" theme; done = 1; next }\n"
        "  { print }\n"
        "  END { if (mouse && !done) { print \"cursorTheme=\" theme; done = 1 } if (!done) { print \"[Mouse]\"; print \"cursorTheme=\" theme } }\n"
        "' \"$file\" > \"$file.new\" && mv \"$file.new\" \"$file\"\n"
            + body);
}

std::vector<std::string> DesktopSession::tool_log(std::string const& name) const
{
    std::vector<std::string> lines;
    std::istringstream text(read_text_file(m_tools / (name + ".log")));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

std::string DesktopSession::gsettings(std::string const& arguments) const
{
    auto value = run_shell("GSETTINGS_BACKEND=keyfile /usr/bin/gsettings " + arguments);
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

std::string DesktopSession::gnome_cursor_theme() const { return gsettings("get org.gnome.desktop.interface cursor-theme"); }

void DesktopSession::set_gnome_cursor_theme(std::string const& name) const
{
    // The shell strips these quotes, so the name must not contain a single quote itself.
    gsettings("set org.gnome.desktop.interface cursor-theme '" + name + "'");
}

std::string DesktopSession::settings_keyfile_bytes() const
{
    return std::filesystem::exists(settings_keyfile()) ? read_text_file(settings_keyfile()) : "";
}

void DesktopSession::add_schemas(std::filesystem::path const& folder)
{
    auto compiled = m_folder.path() / "schemas";
    std::filesystem::create_directories(compiled);
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::copy_file(entry.path(), compiled / entry.path().filename(), std::filesystem::copy_options::overwrite_existing);
    // Compiles the whole folder, so schemas copied by an earlier call stay available.
    ASSERT_EQ(std::system(("glib-compile-schemas '" + compiled.string() + "'").c_str()), 0);
    char const* others = std::getenv("GSETTINGS_SCHEMA_DIR");
    ::setenv("GSETTINGS_SCHEMA_DIR", (compiled.string() + (others ? ":" + std::string(others) : "")).c_str(), 1);
}

void DesktopSession::make_settings_read_only()
{
    auto folder = settings_keyfile().parent_path();
    std::filesystem::create_directories(folder);
    if (::geteuid() == 0) {
        // A mount of this process's own, gone with it.
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "a read-only folder for root needs a mount namespace";
        // Made private first, so that the mounts below do not spread back to the namespace this
        // one was copied from.
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        ASSERT_EQ(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0);
        // A bind mount ignores the read-only flag when it is created, so a second call has to set
        // it.
        ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    } else {
        // Files can still be listed and opened, but none can be created in the folder or renamed
        // into it.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    m_read_only = folder;
}

void DesktopSession::start_display()
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    m_display_pid = ::fork();
    ASSERT_GE(m_display_pid, 0);
    // The child keeps the write end open across exec, and _exit avoids running the test program's
    // exit handlers if exec fails.
    if (m_display_pid == 0) {
        ::close(ends[0]);
        int null_output = ::open("/dev/null", O_WRONLY);
        ::dup2(null_output, 2);
        auto fd = std::to_string(ends[1]);
        ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0", "320x240x24", nullptr);
        ::_exit(127);
    }
    ::close(ends[1]);
    // Xvfb writes the display number once it accepts connections.
    std::string number;
    char c;
    // Reading "99" and a line end gives DISPLAY ":99". If the server exits early, read returns 0,
    // because the parent has closed its own write end; otherwise it would wait forever.
    while (::read(ends[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(ends[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
}

std::vector<std::string> DesktopSession::names_starting(std::filesystem::path const& folder, std::string const& prefix) const
{
    std::vector<std::string> names;
    std::error_code error;
    // A missing folder sets the error and gives an empty list instead of throwing.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with(prefix))
            names.push_back(it->path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

std::string run_shell(std::string const& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 4096> buffer;
    while (std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), count);
    ::pclose(pipe);
    return output;
}

}
