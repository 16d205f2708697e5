#include "catalog/library.hpp"
#include "scheme/registry_scheme.hpp"
#ifndef _WIN32
#include "xcursor/cursor_theme.hpp"
#endif
#include "commands/commands.hpp"
#include "pack_fixture.hpp"
#include "scheme/remove_pack.hpp"
#include "catalog/library_change.hpp"
#include "scheme/apply.hpp"
#include "scheme/restore.hpp"
#include "scripted_platform.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <functional>
#include <future>

namespace tamsi {

namespace {

// Stands for the process dying at one step: nothing after it runs.
struct SimulatedCrash { };

// The scripted platform whose changing file-system calls can be made to fail, or to crash the
// command, at one step.
class FaultyPlatform : public testing::ScriptedPlatform {
public:
    using ScriptedPlatform::ScriptedPlatform;

    Result<void> write_file_durably(std::filesystem::path const& path, std::span<char const> bytes) const override
    {
        step("write " + path.filename().string());
        return ScriptedPlatform::write_file_durably(path, bytes);
    }

    Result<void> remove_file(std::filesystem::path const& path) const override
    {
        step("remove file " + path.filename().string());
        return ScriptedPlatform::remove_file(path);
    }

    Result<void> rename(std::filesystem::path const& from, std::filesystem::path const& to) const override
    {
        step("rename " + from.filename().string());
        return ScriptedPlatform::rename(from, to);
    }

    Result<void> remove_all(std::filesystem::path const& path) const override
    {
        if (path == failing_removal)
            return failure("Permission denied (os error 13)");
        if (crash_at == m_steps && std::filesystem::is_directory(path) && !std::filesystem::is_empty(path)) {
            // The crash comes halfway: one file is gone already.
            std::filesystem::remove(std::filesystem::directory_iterator(path)->path());
        }
        step("remove " + path.filename().string());
        return ScriptedPlatform::remove_all(path);
    }

    // The step (counted from 0) at which the command crashes, if any.
    std::optional<std::size_t> crash_at;
    std::filesystem::path failing_removal;
    std::vector<std::string> const& steps() const { return m_step_names; }

private:
    void step(std::string name) const
    {
        if (crash_at == m_steps)
            throw SimulatedCrash {};
        ++m_steps;
        m_step_names.push_back(std::move(name));
    }

    mutable std::size_t m_steps { 0 };
    mutable std::vector<std::string> m_step_names;
};

// One string value per line, in the registry tool's export form (UTF-16 little-endian with its mark).
std::string scheme_export(std::vector<std::string> const& lines)
{
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n@=\"Pack neon\"\r\n";
    for (auto const& line : lines)
        text += line + "\r\n";
    text += "\r\n";
    return "\xFF\xFE" + testing::utf16le_from_utf8(text);
}

// A value of the export as the registry tool writes an expandable string: its UTF-16 bytes in hex,
// with the closing zero, broken over lines with "\".
std::string expandable_value(std::string const& name, std::string const& text)
{
    std::string line = "\"" + name + "\"=hex(2):";
    std::string bytes = testing::utf16le_from_utf8(text) + std::string(2, '\0');
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        line += fmt::format("{:02x}", static_cast<unsigned char>(bytes[index]));
        if (index + 1 < bytes.size())
            line += index % 20 == 19 ? ",\\\r\n  " : ",";
    }
    return line;
}

std::string escaped(std::string const& path)
{
    std::string text;
    for (char c : path)
        text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text;
}

}

class RemovePack : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_neon = testing::write_pack(m_root, "neon", "neon", testing::role_keys(false));
        m_other = testing::write_pack(m_root, "other", "other", testing::role_keys(false));
    }

    void save(std::vector<LocalPack> packs) { ASSERT_TRUE(save_imported_catalog(m_platform, LocalCatalog { std::move(packs) })); }
    std::string catalog_text() const { return testing::read_text_file(m_app / "user-cursors.json"); }

    // The registry tool's export of the current scheme holds these value lines.
    void set_current_scheme(std::vector<std::string> lines)
    {
        m_platform.on_registry_tool = [lines](std::vector<std::string> const& arguments) -> Result<ToolRun> {
            if (arguments.size() == 4 && arguments[0] == "export")
                testing::write_text_file(path_from_utf8(arguments[2]), scheme_export(lines));
            return ToolRun {};
        };
    }

    std::string neon_file(char const* name) const { return utf8_from_path(std::filesystem::canonical(m_root / "neon") / name); }

    // The export files the check leaves in the app data folder (none, when it cleans up).
    std::size_t leftover_exports() const
    {
        std::size_t count = 0;
        for (auto const& entry : std::filesystem::directory_iterator(m_app))
            count += entry.path().filename().string().starts_with("cursor-scheme-current-");
        return count;
    }

    testing::TempFolder m_folder;
    std::filesystem::path m_app = m_folder.path() / "app";
    std::filesystem::path m_root = m_app / "cursor-imports";
    FaultyPlatform m_platform { m_app };
    LocalPack m_neon;
    LocalPack m_other;
};

TEST_F(RemovePack, RefusalsChangeNothing)
{
    struct Case {
        char const* name;
        std::function<void()> arrange;
        std::string pack_id;
        std::string error;
    };
    std::string const in_use = "Cursor pack Pack neon is in use; apply another pack or revert to the default first";
    std::vector<Case> cases {
        { "unknown id", [] { }, "ghost", "Cursor pack ghost is not installed" },
        // Ids are compared byte for byte.
        { "id in another case", [] { }, "Neon", "Cursor pack Neon is not installed" },
        { "a scheme value names a file of the pack", [&] { set_current_scheme({ "\"Arrow\"=\"" + escaped(neon_file("arrow.cur")) + "\"" }); }, "neon", in_use },
        { "a value in the extended-length form names a file the pack no longer has",
            [&] { set_current_scheme({ "\"Hand\"=\"\\\\\\\\?\\\\" + escaped(neon_file("gone.cur")) + "\"" }); }, "neon", in_use },
        { "an expandable value names a file of the pack through a variable",
            [&] {
                m_platform.environment["TAMSI_TEST_APP"] = utf8_from_path(std::filesystem::canonical(m_app));
                set_current_scheme({ "\"Wait\"=\"\"", expandable_value("AppStarting", "%TAMSI_TEST_APP%/cursor-imports/neon/busy.cur") });
            },
            "neon", in_use },
        { "the current scheme cannot be read",
            [&] {
                m_platform.on_registry_tool = [](std::vector<std::string> const&) -> Result<ToolRun> {
                    return ToolRun { ToolRun::End::Exited, 1, "ERROR: Access is denied.\r\n" };
                };
            },
            "neon", "ERROR: Access is denied." },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        m_platform.on_registry_tool = {};
        save({ m_neon, m_other });
        auto before = catalog_text();
        test.arrange();

        // What keeps the pack is what the window marks as in use.
        if (test.error == in_use) {
            auto in_use_now = cursors_in_use(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform });
            ASSERT_TRUE(in_use_now) << in_use_now.error();
            EXPECT_EQ(in_use_now->pack_id, std::optional<std::string>("neon"));
        }
        auto removed = remove_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, test.pack_id);
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error(), test.error);
        EXPECT_EQ(catalog_text(), before);
        EXPECT_TRUE(std::filesystem::exists(m_root / "neon" / "arrow.cur"));
        EXPECT_EQ(leftover_exports(), 0u);
    }
}

TEST_F(RemovePack, ThePackGoesFromTheCatalogAndTheDisk)
{
    // The current scheme names a file of a pack whose folder name begins like this one's, and
    // one of the Windows folder: neither makes this pack in use.
    testing::write_text_file(m_root / "neon2" / "arrow.cur", "cursor");
    set_current_scheme({ "\"Arrow\"=\"" + escaped(utf8_from_path(std::filesystem::canonical(m_root / "neon2" / "arrow.cur"))) + "\"",
        expandable_value("Wait", "%SystemRoot%\\cursors\\aero_busy.ani") });
    save({ m_neon, m_other });
    EXPECT_EQ(dispatch_command(Context { m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform } }, "cursors_in_use", "{}"),
        R"({"packId":null,"revertTo":null})");

    auto reply = dispatch_command(Context { m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform } }, "remove_cursor_pack", R"({"packId":"neon"})");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, write_local_catalog(LocalCatalog { { m_other } }, JsonStyle::Compact));
    EXPECT_EQ(catalog_text(), write_local_catalog(LocalCatalog { { m_other } }, JsonStyle::Pretty));
    EXPECT_FALSE(std::filesystem::exists(m_root / "neon"));
    EXPECT_TRUE(std::filesystem::exists(m_root / "other" / "arrow.cur"));
    EXPECT_TRUE(std::filesystem::exists(m_root / "neon2" / "arrow.cur"));
    EXPECT_EQ(leftover_exports(), 0u);

    EXPECT_EQ(remove_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon").error(), "Cursor pack neon is not installed");
}

// A new profile has no cursor key until the first apply: then no pack is in use, any pack can be
// removed, and the size is the system's. A tool that cannot run is still a failure.
TEST_F(RemovePack, AProfileWithoutACursorKeyHasNoPackInUse)
{
    save({ m_neon, m_other });
    auto without_key = [](std::vector<std::string> const& arguments) -> Result<ToolRun> {
        if (arguments[0] == "export" || (arguments[0] == "query" && arguments[1].ends_with("\\Cursors")))
            return ToolRun { ToolRun::End::Exited, 1, "ERROR: The system was unable to find the specified registry key or value.\r\n" };
        return ToolRun {};
    };
    m_platform.on_registry_tool = without_key;
    RegistryCursorScheme scheme { m_platform, m_platform, m_platform };
    EXPECT_EQ(dispatch_command(Context { m_platform, scheme }, "cursors_in_use", "{}"), R"({"packId":null,"revertTo":null})");
    auto size = dispatch_command(Context { m_platform, scheme }, "get_cursor_size", "{}");
    ASSERT_TRUE(size) << size.error();
    EXPECT_TRUE(size->str().starts_with(R"({"size":null,)")) << size->str();
    auto removed = remove_cursor_pack(m_platform, scheme, "neon");
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_FALSE(std::filesystem::exists(m_root / "neon"));

    // The query fails too: the tool itself cannot run, and nothing is removed.
    m_platform.on_registry_tool = [](std::vector<std::string> const&) -> Result<ToolRun> { return failure("reg.exe could not be started"); };
    auto refused = remove_cursor_pack(m_platform, scheme, "other");
    EXPECT_FALSE(refused);
    EXPECT_TRUE(std::filesystem::exists(m_root / "other"));
}

TEST_F(RemovePack, OnlyAFolderOfItsOwnInsideTheLibraryRootIsRemoved)
{
    auto const outside = m_folder.path() / "outside";
    struct Case {
        char const* name;
        std::function<std::string()> folder;
        // What must still be there afterwards.
        std::filesystem::path kept;
        // Whether the catalog holds the other pack's record too.
        bool with_other { true };
    };
    std::vector<Case> cases {
        { "absolute folder elsewhere", [&] { return utf8_from_path(outside); }, outside / "arrow.cur" },
        { "folder climbing out of the root", [&] { return "../../outside"; }, outside / "arrow.cur" },
        { "a link in the root to a folder elsewhere",
            [&] {
                testing::make_symlink(outside, m_root / "linked");
                return "linked";
            },
            outside / "arrow.cur" },
        // Alone in the catalog, so no other record's folder in the root protects it.
        { "the library root itself", [] { return ""; }, m_root / "other" / "arrow.cur", false },
        { "the library root as .", [] { return "."; }, m_root / "other" / "arrow.cur", false },
        { "the folder of another record", [] { return "other"; }, m_root / "other" / "arrow.cur" },
        { "a folder holding another record's folder",
            [&] {
                m_other.folder = "shared/other";
                testing::write_text_file(m_root / "shared" / "other" / "arrow.cur", "cursor");
                return "shared";
            },
            m_root / "shared" / "other" / "arrow.cur" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::write_text_file(outside / "arrow.cur", "cursor");
        m_other.folder = "other";
        auto hand_edited = m_neon;
        hand_edited.folder = test.folder();
        std::vector<LocalPack> others;
        if (test.with_other)
            others.push_back(m_other);
        auto packs = others;
        packs.push_back(hand_edited);
        save(packs);

        auto removed = remove_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon");
        ASSERT_TRUE(removed) << removed.error();
        EXPECT_EQ(*removed, (LocalCatalog { others }));
        EXPECT_TRUE(std::filesystem::exists(test.kept));
        EXPECT_TRUE(std::filesystem::exists(m_root / "other" / "arrow.cur"));
        if (std::filesystem::exists(std::filesystem::symlink_status(m_root / "linked")))
            testing::remove_symlink(m_root / "linked");
    }
}

TEST_F(RemovePack, AFolderThatCannotBeRemovedStaysBehindWithoutARecord)
{
    save({ m_neon, m_other });
    // The folder as the platform names it once resolved (on Windows, in the extended-length form).
    m_platform.failing_removal = m_platform.canonical_path(m_root / "neon")->path;

    auto removed = remove_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon");
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(*removed, (LocalCatalog { { m_other } }));
    EXPECT_TRUE(std::filesystem::exists(m_root / "neon" / "arrow.cur"));
    EXPECT_EQ(*list_packs(m_platform), (LocalCatalog { { m_other } }));
}

TEST_F(RemovePack, ACrashAtAnyStepLeavesTheOldCatalogWithItsFolderOrTheNewCatalog)
{
    // A run without a crash counts the steps.
    save({ m_neon, m_other });
    auto const old_catalog = catalog_text();
    FaultyPlatform counting { m_app };
    ASSERT_TRUE(remove_cursor_pack(counting, RegistryCursorScheme { counting, counting, counting }, "neon"));
    auto const new_catalog = catalog_text();
    std::size_t const steps = counting.steps().size();
    ASSERT_GE(steps, 4u) << "the export's removal, the catalog's write and rename, and the folder's removal";

    bool saw_old = false;
    bool saw_new = false;
    for (std::size_t crash_at = 0; crash_at < steps; ++crash_at) {
        SCOPED_TRACE(crash_at);
        m_neon = testing::write_pack(m_root, "neon", "neon", testing::role_keys(false));
        save({ m_neon, m_other });
        FaultyPlatform platform { m_app };
        platform.crash_at = crash_at;
        EXPECT_THROW((void)remove_cursor_pack(platform, RegistryCursorScheme { platform, platform, platform }, "neon"), SimulatedCrash);

        auto catalog = list_packs(m_platform);
        ASSERT_TRUE(catalog) << catalog.error();
        if (catalog_text() == old_catalog) {
            saw_old = true;
            // Every file of the pack is still there.
            for (auto const& [key, role] : m_neon.roles)
                EXPECT_TRUE(std::filesystem::exists(m_root / "neon" / role.file)) << key;
        } else {
            saw_new = true;
            EXPECT_EQ(catalog_text(), new_catalog);
        }
        // Starting again after the crash finishes the removal or finds nothing to remove.
        auto again = remove_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon");
        if (again)
            EXPECT_EQ(*again, (LocalCatalog { { m_other } }));
        else
            EXPECT_EQ(again.error(), "Cursor pack neon is not installed");
        EXPECT_EQ(catalog_text(), new_catalog);
    }
    EXPECT_TRUE(saw_old && saw_new);
}

// Removing, applying and restoring a cursor theme change the library or the scheme (a record and
// folder; the scheme's backup; the theme an apply has just made active), so each waits while
// another process holds the library's lock and goes on once it is released.
TEST_F(RemovePack, RemoveApplyAndRestoreWaitForAnotherWriter)
{
    struct Case {
        char const* name;
        std::function<bool()> run;
    };
    std::vector<Case> cases {
        { "remove", [&] { return remove_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon").has_value(); } },
        // Its outcome depends on the fixture's roles; only its waiting matters here.
        { "apply", [&] { (void)apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "other"); return true; } },
#ifndef _WIN32
        // Its outcome depends on the environment; only its waiting matters here.
        { "restore a theme", [&] {
             (void)restore_windows_default_cursors(XcursorCursorScheme { SettingsAccess { m_platform, m_platform, m_platform } });
             return true;
         } },
#endif
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        save({ m_neon, m_other });
        auto held = lock_library(m_platform, std::chrono::milliseconds(0));
        ASSERT_TRUE(held) << held.error();
        auto running = std::async(std::launch::async, test.run);
        EXPECT_EQ(running.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        EXPECT_EQ(catalog_text(), write_local_catalog(LocalCatalog { { m_neon, m_other } }, JsonStyle::Pretty));
        held = failure("released");
        EXPECT_TRUE(running.get());
    }
    EXPECT_FALSE(std::filesystem::exists(m_root / "neon"));
}

}
