#include "cli.hpp"
#include "commands/commands.hpp"
#include "desktop_session.hpp"
#include "pack_fixture.hpp"


#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

namespace tamsi {

namespace {

// One run of the program: its platform and cursor scheme, which keep the report of its last change.
class OneRun {
public:
    // The reply, or "error: " and the error.
    std::string invoke(std::string const& name, std::string const& args = "{}") const
    {
        auto reply = dispatch_command(m_context, name, args);
        return reply ? reply->str() : "error: " + reply.error();
    }

private:
    Platform m_platform = native_platform();
    std::unique_ptr<CursorScheme> m_scheme = make_native_cursor_scheme(m_platform);
    Context m_context { m_platform, *m_scheme };
};

std::string import_pack(std::string const& folder)
{
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(run_cli({ "import", (testing::real_packs_folder() / folder).string() }, in, out, err), 0) << err.str();
    auto text = out.str();
    auto start = text.find(" as ") + 4;
    return text.substr(start, text.find(" (", start) - start);
}

// A GSettings store that keeps no write: its keyfile's folder read-only. The store is one for every
// schema, so GNOME's key, written first, is the one refused, in Cinnamon's and MATE's sessions too.
void refuse_gsettings(testing::DesktopSession& session)
{
    session.make_settings_read_only();
}

// xfconf-query keeping each property in a file of the store; `refuse` makes it refuse every write.
void add_xfconf(testing::DesktopSession& session, bool refuse = false)
{
    auto store = session.home().parent_path() / "store" / "xfconf";
    std::filesystem::create_directories(store);
    session.add_tool("xfconf-query",
        std::string(refuse ? "case \"$*\" in *' -s '*) echo 'xfconfd is gone' >&2; exit 1;; esac\n" : "")
            + "for last; do case \"$previous\" in -p) property=$last;; esac; previous=$last; done\n"
              "value='" + store.string() + "'/$(echo \"$property\" | tr / _)\n"
              "case \"$*\" in\n"
              "  *' -s '*) printf '%s' \"$last\" > \"$value\";;\n"
              "  *' -r') rm -f \"$value\";;\n"
              "  *) if [ -f \"$value\" ]; then cat \"$value\"; echo; else echo \"Property \\\"$property\\\" does not exist on channel\" >&2; exit 1; fi;;\n"
              "esac");
}

// xrdb keeping the X server's resources (one of the user's at first) in a file of the store; `refuse`
// makes it refuse to merge.
void add_xrdb(testing::DesktopSession& session, bool refuse = false)
{
    auto resources = session.home().parent_path() / "store" / "xrdb";
    if (!std::filesystem::exists(resources))
        testing::write_text_file(resources, "Xft.dpi:\t96\n");
    session.add_tool("xrdb",
        std::string(refuse ? "[ \"$2\" = -merge ] && { echo 'cannot open display' >&2; exit 1; }\n" : "") + "resources='" + resources.string() + "'\n"
            "case \"$1 $2\" in\n"
            "  '-query ') cat \"$resources\" 2>/dev/null || true;;\n"
            "  '-nocpp -merge') grep -v '^Xcursor.size:' \"$resources\" > \"$resources.new\" 2>/dev/null; cat \"$3\" >> \"$resources.new\"; mv \"$resources.new\" \"$resources\";;\n"
            "  '-nocpp -load') cat \"$3\" > \"$resources\";;\n"
            "  *) exit 2;;\n"
            "esac");
}

// Every file of the session's home (but the program's own folder) and of the tools' store, read
// without following links, by path: what a restore must give back byte for byte. GSettings' keyfile
// is read as its values, by group and key, since the store keeps an emptied group's header.
std::map<std::string, std::string> snapshot(testing::DesktopSession const& session)
{
    std::map<std::string, std::string> files;
    auto keyfile = session.home() / ".config" / "glib-2.0" / "settings" / "keyfile";
    for (auto const& root : { session.home(), session.home().parent_path() / "store" }) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            auto const& path = it->path();
            if (path == session.app_folder()) {
                it.disable_recursion_pending();
            } else if (it->is_symlink()) {
                files[path.string()] = "link -> " + std::filesystem::read_symlink(path).string();
            } else if (it->is_regular_file() && path != keyfile) {
                files[path.string()] = testing::read_text_file(path);
            }
        }
    }
    if (std::filesystem::exists(keyfile)) {
        std::istringstream text(testing::read_text_file(keyfile));
        std::string group;
        for (std::string line; std::getline(text, line);) {
            if (line.starts_with('['))
                group = line;
            else if (!line.empty())
                files["keyfile " + group + " " + line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return files;
}

// The places of a change report, as "place when".
std::vector<std::string> reported_places(std::string const& json)
{
    rapidjson::Document document;
    document.Parse(json.c_str());
    std::vector<std::string> places;
    if (!document.IsObject())
        return { "not a report: " + json };
    for (auto const& place : document["places"].GetArray())
        places.push_back(std::string(place["place"].GetString()) + " " + place["takesEffect"].GetString());
    return places;
}

}

// A run reports nothing until it changes the cursors; then each change names the places it wrote,
// in order, with when each takes effect, and a change that fails leaves the report of the last one.
TEST(ChangeReport, EachChangeNamesThePlacesItWrote)
{
    testing::DesktopSession session;
    auto pack = import_pack("capitaine");
    session.add_tool("xfconf-query", "case \"$*\" in *' -s '*|*' -r') exit 0;; esac\necho 'Property does not exist on channel' >&2; exit 1");
    session.add_tool("swaymsg", "exit 0");
    testing::write_text_file(session.home() / ".config" / "gtk-3.0" / "settings.ini", "[Settings]\n");
    ::setenv("SWAYSOCK", "/run/user/1000/sway-ipc.sock", 1);
    struct Unset {
        ~Unset() { ::unsetenv("SWAYSOCK"); }
    } unset_after;

    OneRun run;
    EXPECT_EQ(run.invoke("cursor_change_report"), "null");
    ASSERT_EQ(run.invoke("apply_cursor_pack", "{\"packId\":\"" + pack + "\"}"), "null");
    EXPECT_EQ(run.invoke("cursor_change_report"),
        R"({"change":"apply","places":[{"place":"Default theme","takesEffect":"nextStart"},{"place":"GNOME","takesEffect":"now"},)"
        R"({"place":"XFCE","takesEffect":"now"},{"place":"gtk3","takesEffect":"nextStart"},{"place":"sway","takesEffect":"now"}]})");
    ASSERT_EQ(run.invoke("set_cursor_size", R"({"size":32})"), "null");
    auto sized = R"({"change":"size","places":[{"place":"GNOME","takesEffect":"now"},{"place":"XFCE","takesEffect":"now"},)"
                 R"({"place":"gtk3","takesEffect":"nextStart"},{"place":"sway","takesEffect":"now"}]})";
    EXPECT_EQ(run.invoke("cursor_change_report"), sized);

    // sway refuses: the apply is rolled back and the report stays the size's.
    session.add_tool("swaymsg", "case \"$*\" in *tamsi-cursors-*) exit 1;; esac");
    EXPECT_TRUE(run.invoke("apply_cursor_pack", "{\"packId\":\"" + pack + "\"}").starts_with("error: "));
    EXPECT_EQ(run.invoke("cursor_change_report"), sized);

    // Restore puts the size back first, then the theme; each place is named once.
    ASSERT_EQ(run.invoke("restore_windows_default_cursors"), "null");
    EXPECT_EQ(run.invoke("cursor_change_report"),
        R"({"change":"restore","places":[{"place":"GNOME","takesEffect":"now"},{"place":"XFCE","takesEffect":"now"},)"
        R"({"place":"gtk3","takesEffect":"nextStart"},{"place":"Default theme","takesEffect":"nextStart"},{"place":"sway","takesEffect":"now"}]})");
    // Another run of the program has changed nothing yet.
    EXPECT_EQ(OneRun().invoke("cursor_change_report"), "null");
}

}

namespace tamsi {

namespace {

// A target file of a session: where it lies under the home folder, what it holds at first, and
// which of the cursor's settings it takes.
struct SessionFile {
    std::string path;
    std::string bytes;
    enum class Takes { Both, Size, Neither } takes { Takes::Both };
};

// A failure injected into one target, and whether it is the size change that meets it (else the apply).
struct Injected {
    std::string target;
    bool during_size;
    std::function<void(testing::DesktopSession&)> inject;
};

struct Session {
    std::string name;
    std::vector<std::pair<std::string, std::string>> environment;
    std::function<void(testing::DesktopSession&)> tools;
    std::vector<SessionFile> files;
    std::vector<std::string> applied;
    std::vector<std::string> sized;
    std::vector<std::string> restored;
    std::vector<Injected> failures;
};

// A file that cannot be written: a folder stands where its new bytes would be written first.
Injected blocked(std::string target, std::string path, bool during_size = false)
{
    return { std::move(target), during_size, [path](testing::DesktopSession& session) {
                std::filesystem::create_directories(session.home() / (path + ".tamsi-partial"));
            } };
}

// A compositor's tool that refuses every theme this program generates.
std::function<void(testing::DesktopSession&)> refusing(std::string tool)
{
    return [tool](testing::DesktopSession& session) { session.add_tool(tool, "case \"$*\" in *tamsi-cursors-*) echo 'no such theme' >&2; exit 1;; esac"); };
}

void no_tools(testing::DesktopSession&) { }

std::vector<Session> sessions()
{
    std::string const gtk3 = ".config/gtk-3.0/settings.ini";
    std::string const gtk3_text = "[Settings]\ngtk-theme-name=Adwaita\n";
    auto compositor = [](std::string tool) { return [tool](testing::DesktopSession& session) { session.add_tool(tool, "exit 0"); }; };
    return {
        { "GNOME", { { "XDG_CURRENT_DESKTOP", "GNOME" } }, no_tools,
            { { ".config/gtk-4.0/settings.ini", "[Settings]\ngtk-application-prefer-dark-theme=1\n" },
                { ".config/environment.d/10-user.conf", "EDITOR=vi\n", SessionFile::Takes::Neither } },
            { "Default theme nextStart", "GNOME now", "gtk4 nextStart", "environment.d nextLogin" },
            { "GNOME now", "gtk4 nextStart", "environment.d nextLogin" },
            { "GNOME now", "gtk4 nextStart", "environment.d nextLogin", "Default theme nextStart" },
            { { "GNOME", false, [](auto& session) { refuse_gsettings(session); } },
                blocked("gtk4", ".config/gtk-4.0/settings.ini"), blocked("environment.d", ".config/environment.d/60-tamsi-cursors.conf") } },
        { "Cinnamon", { { "XDG_CURRENT_DESKTOP", "X-Cinnamon" } }, [](auto& session) { session.add_schemas(TAMSI_TEST_SCHEMAS); }, { { gtk3, gtk3_text } },
            { "Default theme nextStart", "GNOME now", "Cinnamon now", "gtk3 nextStart" }, { "GNOME now", "Cinnamon now", "gtk3 nextStart" },
            { "GNOME now", "Cinnamon now", "gtk3 nextStart", "Default theme nextStart" },
            { { "Cinnamon", false, [](auto& session) { refuse_gsettings(session); } } } },
        { "MATE", { { "XDG_CURRENT_DESKTOP", "MATE" } },
            [](auto& session) {
                session.add_schemas(TAMSI_TEST_SCHEMAS);
                testing::run_shell("/usr/bin/gsettings set org.mate.peripherals-mouse cursor-theme 'mate-white'");
            },
            {}, { "Default theme nextStart", "GNOME now", "MATE now" }, { "GNOME now", "MATE now" }, { "GNOME now", "MATE now", "Default theme nextStart" },
            { { "MATE", false, [](auto& session) { refuse_gsettings(session); } } } },
        { "XFCE", { { "XDG_CURRENT_DESKTOP", "XFCE" } }, [](auto& session) { add_xfconf(session); }, { { gtk3, gtk3_text } },
            { "Default theme nextStart", "GNOME now", "XFCE now", "gtk3 nextStart" }, { "GNOME now", "XFCE now", "gtk3 nextStart" },
            { "GNOME now", "XFCE now", "gtk3 nextStart", "Default theme nextStart" },
            { { "XFCE", false, [](auto& session) { add_xfconf(session, true); } }, blocked("gtk3", gtk3) } },
        { "Plasma", { { "XDG_CURRENT_DESKTOP", "KDE" } }, [](auto& session) { session.add_plasma_tool(); },
            { { ".config/kcminputrc", "[Keyboard]\nNumLock=0\n\n[Mouse]\ncursorTheme=breeze_cursors\n" } },
            { "Default theme nextStart", "GNOME now", "Plasma now" }, { "GNOME now", "Plasma nextLogin" },
            { "GNOME now", "Plasma nextLogin", "Default theme nextStart" },
            { { "Plasma", false, [](auto& session) { session.add_plasma_tool("echo 'kcminit failed' >&2; exit 1"); } } } },
        { "LXQt", { { "XDG_CURRENT_DESKTOP", "LXQt" } }, no_tools,
            { { ".config/lxqt/session.conf", "[General]\n__userfile__=true\n\n[Mouse]\ncursor_theme=whiteglass\ncursor_size=24\n" } },
            { "Default theme nextStart", "GNOME now", "lxqt nextStart" }, { "GNOME now", "lxqt nextStart" },
            { "GNOME now", "lxqt nextStart", "Default theme nextStart" }, { blocked("lxqt", ".config/lxqt/session.conf") } },
        { "sway", { { "XDG_CURRENT_DESKTOP", "sway" }, { "SWAYSOCK", "/run/user/1000/sway-ipc.sock" } }, compositor("swaymsg"), { { gtk3, gtk3_text } },
            { "Default theme nextStart", "GNOME now", "gtk3 nextStart", "sway now" }, { "GNOME now", "gtk3 nextStart", "sway now" },
            { "GNOME now", "gtk3 nextStart", "Default theme nextStart", "sway now" }, { { "sway", false, refusing("swaymsg") } } },
        { "river", { { "XDG_CURRENT_DESKTOP", "river" } }, compositor("riverctl"), {}, { "Default theme nextStart", "GNOME now", "river now" },
            { "GNOME now", "river now" }, { "GNOME now", "Default theme nextStart", "river now" }, { { "river", false, refusing("riverctl") } } },
        // A configuration with no cursor block and no line end at its end: the block is added, then taken out again.
        { "niri", { { "XDG_CURRENT_DESKTOP", "niri" } }, no_tools,
            { { ".config/niri/config.kdl", "input {\n    keyboard {\n        xkb {\n            layout \"us\"\n        }\n    }\n}\n\nbinds {\n    Mod+T { spawn \"alacritty\"; }\n}" } },
            { "Default theme nextStart", "GNOME now", "niri now" }, { "GNOME now", "niri now" }, { "GNOME now", "niri now", "Default theme nextStart" },
            { blocked("niri", ".config/niri/config.kdl") } },
        // A cursor block of the user's gets the lines; no second block is added.
        { "niri with a cursor block", { { "XDG_CURRENT_DESKTOP", "niri" } }, no_tools,
            { { ".config/niri/config.kdl", "// mine\ncursor {\n    xcursor-size 48 // large\n    hide-when-typing\n}\n" } },
            { "Default theme nextStart", "GNOME now", "niri now" }, { "GNOME now", "niri now" }, { "GNOME now", "niri now", "Default theme nextStart" }, {} },
        { "labwc", { { "XDG_CURRENT_DESKTOP", "labwc:wlroots" } }, no_tools, { { ".config/labwc/environment", "XKB_DEFAULT_LAYOUT=us\n" } },
            { "Default theme nextStart", "GNOME now", "labwc nextStart" }, { "GNOME now", "labwc nextStart" },
            { "GNOME now", "labwc nextStart", "Default theme nextStart" }, { blocked("labwc", ".config/labwc/environment") } },
        { "Wayfire", { { "XDG_CURRENT_DESKTOP", "Wayfire" } }, no_tools, { { ".config/wayfire.ini", "[core]\nplugins = alpha\n\n[input]\nxkb_layout = us\n" } },
            { "Default theme nextStart", "GNOME now", "wayfire nextStart" }, { "GNOME now", "wayfire nextStart" },
            { "GNOME now", "wayfire nextStart", "Default theme nextStart" }, { blocked("wayfire", ".config/wayfire.ini") } },
        // A window manager's X session with xsettingsd running: its file is edited and it is told to read it again.
        { "bare X", { { "DISPLAY", ":99" } },
            [](auto& session) {
                add_xrdb(session);
                session.add_tool("pkill", "exit 0");
            },
            { { ".Xresources", "XTerm*faceName: Mono\n", SessionFile::Takes::Size },
                { ".config/xsettingsd/xsettingsd.conf", "Net/ThemeName \"Adwaita\"\nGtk/CursorThemeName \"Adwaita\"\n" } },
            { "Default theme nextStart", "GNOME now", "xsettingsd now" }, { "GNOME now", "X resources nextStart", "X server nextStart", "xsettingsd now" },
            { "GNOME now", "X resources nextStart", "X server nextStart", "xsettingsd now", "Default theme nextStart" },
            { { "xsettingsd", false, [](auto& session) { session.add_tool("pkill", "echo 'pkill: killing pid 7 failed: Operation not permitted' >&2; exit 1"); } },
                blocked("X resources", ".Xresources", true), { "X server", true, [](auto& session) { add_xrdb(session, true); } } } },
    };
}

// The session's variables, set for one test and unset after it.
class SessionEnvironment {
public:
    explicit SessionEnvironment(std::vector<std::pair<std::string, std::string>> const& variables)
    {
        for (auto const& [name, value] : variables) {
            ::setenv(name.c_str(), value.c_str(), 1);
            m_names.push_back(name);
        }
    }
    ~SessionEnvironment()
    {
        for (auto const& name : m_names)
            ::unsetenv(name.c_str());
    }

private:
    std::vector<std::string> m_names;
};

// The theme the user's default theme inherits: the one apply generated.
std::string generated_theme(testing::DesktopSession const& session)
{
    auto text = testing::read_text_file(session.default_index());
    auto start = text.find("\nInherits=") + 10;
    return text.substr(start, text.find('\n', start) - start);
}

void set_up(testing::DesktopSession& desktop, Session const& session)
{
    session.tools(desktop);
    for (auto const& file : session.files)
        testing::write_text_file(desktop.home() / file.path, file.bytes);
}

}

// Each session of the table gets the cursor in every place it reads, says which places it wrote, and
// gets back from restore every file byte for byte and every setting value for value (a setting never
// set stays unset); a failure of any one target leaves every place as it was.
TEST(DesktopSessions, EachSessionGetsTheCursorEverywhereAndGetsItsOwnBack)
{
    for (auto const& session : sessions()) {
        SCOPED_TRACE(session.name);
        testing::DesktopSession desktop;
        SessionEnvironment environment(session.environment);
        auto pack = import_pack("capitaine");
        set_up(desktop, session);
        auto before = snapshot(desktop);

        OneRun run;
        ASSERT_EQ(run.invoke("apply_cursor_pack", "{\"packId\":\"" + pack + "\"}"), "null");
        EXPECT_EQ(reported_places(run.invoke("cursor_change_report")), session.applied);
        auto theme = generated_theme(desktop);
        ASSERT_EQ(run.invoke("set_cursor_size", R"({"size":32})"), "null");
        EXPECT_EQ(reported_places(run.invoke("cursor_change_report")), session.sized);
        for (auto const& file : session.files) {
            auto bytes = testing::read_text_file(desktop.home() / file.path);
            EXPECT_EQ(bytes.find(theme) != std::string::npos, file.takes == SessionFile::Takes::Both) << file.path << ":\n" << bytes;
            EXPECT_EQ(bytes.find("32") != std::string::npos, file.takes != SessionFile::Takes::Neither) << file.path << ":\n" << bytes;
        }
        rapidjson::Document where;
        where.Parse(run.invoke("where_cursor_is_set").c_str());
        ASSERT_TRUE(where.IsObject());
        EXPECT_TRUE(where["agree"].GetBool()) << "every place names the theme and size";
        EXPECT_STREQ(where["theme"].GetString(), theme.c_str());

        ASSERT_EQ(run.invoke("restore_windows_default_cursors"), "null");
        EXPECT_EQ(reported_places(run.invoke("cursor_change_report")), session.restored);
        EXPECT_EQ(snapshot(desktop), before);

        for (auto const& failure : session.failures) {
            SCOPED_TRACE("a failure of " + failure.target);
            testing::DesktopSession failing;
            SessionEnvironment failing_environment(session.environment);
            ASSERT_EQ(import_pack("capitaine"), pack);
            set_up(failing, session);
            OneRun failing_run;
            if (failure.during_size) {
                ASSERT_EQ(failing_run.invoke("apply_cursor_pack", "{\"packId\":\"" + pack + "\"}"), "null");
            }
            auto report = failing_run.invoke("cursor_change_report");
            failure.inject(failing);
            auto unchanged = snapshot(failing);
            auto failed = failure.during_size ? failing_run.invoke("set_cursor_size", R"({"size":32})")
                                              : failing_run.invoke("apply_cursor_pack", "{\"packId\":\"" + pack + "\"}");
            EXPECT_TRUE(failed.starts_with("error: ")) << failed;
            EXPECT_EQ(snapshot(failing), unchanged) << "every target written is rolled back";
            EXPECT_EQ(failing_run.invoke("cursor_change_report"), report);
        }
    }
}

}
