/*
 * Checks the JSON forms of the two cursor backups, one for the theme settings and one for the
 * size. Stored fixtures go through the reader, are compared member by member, and are then written
 * again and compared with the bytes read. Short hand-written texts cover the oldest form and the
 * refusals, whose messages are compared up to the place in the text.
 */
#include "temp_folder.hpp"
#include "xcursor/cursor_size_settings.hpp"
#include "xcursor/desktop_settings.hpp"

#include <gtest/gtest.h>

namespace tamsi {

namespace {

std::string fixture(char const* name)
{
    return testing::read_text_file(std::filesystem::path(TAMSI_XCURSOR_FIXTURES) / name);
}

}

// Backups written by the program before today are read as they were meant and written again byte
// for byte; a backup of the oldest form, with only a few members, still reads.
TEST(CursorBackups, BackupsOfEarlierRunsReadAndWriteBackTheSame)
{
    auto theme_text = fixture("cursor-theme-backup.json");
    auto theme = read_cursor_theme_backup_json(theme_text);
    ASSERT_TRUE(theme) << theme.error();
    EXPECT_EQ(theme->settings.default_theme, (DefaultTheme { DefaultTheme::Kind::Folder, "[Icon Theme]\nInherits=DMZ-White\n", {} }));
    EXPECT_EQ(theme->settings.gnome, "'Bibata'");
    EXPECT_EQ(theme->settings.xfce, std::nullopt);
    EXPECT_EQ(theme->settings.kde, "breeze_cursors");
    EXPECT_EQ(theme->settings.kde_file, (IniKeyRecord { SettingsFileKind::File, { "cursorTheme=breeze_cursors" }, true, true }));
    EXPECT_EQ(theme->settings.files.records.at("gtk3").lines, std::vector<std::string> { "gtk-cursor-theme-name=Bibata" });
    EXPECT_EQ(theme->settings.schemas, (std::map<std::string, std::string> { { "cinnamon", "'Mint-Y'" } }));
    EXPECT_TRUE(theme->icons_folder);
    // The write-back covers what the checks above leave out: a member that the reader drops, or a
    // change in member order, spacing or the final line end, shows up here even when every
    // compared field is right.
    EXPECT_EQ(write_cursor_theme_backup_json(*theme), theme_text);

    auto size_text = fixture("cursor-size-backup.json");
    auto size = read_cursor_size_backup_json(size_text);
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(size->gnome, "36");
    EXPECT_EQ(size->kde.kind, SettingsFileKind::File);
    EXPECT_EQ(size->kde.size, "36");
    EXPECT_EQ(size->kde.record, (IniKeyRecord { SettingsFileKind::File, { "cursorSize=36" }, true, true }));
    EXPECT_EQ(size->xresources, (XresourcesFile { SettingsFileKind::File, "XTerm*faceName: Mono\nXcursor.size: 36\n" }));
    EXPECT_EQ(size->files.records.at("gtk3").lines, std::vector<std::string> { "gtk-cursor-theme-size=48" });
    EXPECT_EQ(size->schemas, (std::map<std::string, std::string> { { "cinnamon", "36" } }));
    EXPECT_EQ(write_cursor_size_backup_json(*size), size_text);

    struct Case {
        std::string json;
        DefaultTheme::Kind kind;
    };
    // The oldest theme backups knew no folder kind: an index means a folder.
    Case const oldest[] = {
        { R"({"defaultIndex":"[Icon Theme]\nInherits=X\n","gnome":null})", DefaultTheme::Kind::Folder },
        { R"({"defaultIndex":null,"gnome":"'Adwaita'"})", DefaultTheme::Kind::None },
        { R"({"defaultLink":"/usr/share/icons/X","defaultFolder":false})", DefaultTheme::Kind::Link },
    };
    for (auto const& test : oldest) {
        auto read = read_cursor_theme_backup_json(test.json);
        ASSERT_TRUE(read) << test.json << ": " << read.error();
        EXPECT_EQ(read->settings.default_theme.kind, test.kind) << test.json;
        // These texts have no list of themes, and its absence must read as an empty list, not as a
        // refusal.
        EXPECT_TRUE(read->themes.empty());
    }
}

// The reason without the place in the text, which is the JSON reader's to tell.
template <class Backup>
std::string reason(Result<Backup> const& read)
{
    // An error without " at line " stays whole: find then gives npos, and substr(0, npos) keeps
    // everything. A successful read gives "read", which matches none of the expected errors, so a
    // text accepted by mistake fails with a clear message.
    return read ? "read" : read.error().substr(0, read.error().find(" at line "));
}

TEST(CursorBackups, ABackupThatCannotBeUsedIsRefusedWithItsReason)
{
    struct Case {
        std::string json;
        std::string error;
    };
    Case const theme_cases[] = {
        { "[]", "the cursor settings backup: invalid type: sequence, expected struct CursorThemeBackup" },
        { R"({"kdeFile":{"kind":"pipe","lines":[],"group":true,"lineEnd":true}})", "the cursor settings backup's kdeFile: pipe is not none, file or link" },
        { R"({"files":{"gtk3":{"kind":"file","lines":[]}}})", "the cursor settings backup: missing field `group`" },
    };
    for (auto const& test : theme_cases)
        EXPECT_EQ(reason(read_cursor_theme_backup_json(test.json)), test.error) << test.json;
    // The last two cases go one step further each. With only kdeFile present the reader stops at
    // the absent xresourcesFile; once that says "file", it stops at the bytes such a file must
    // come with. A backup claiming a file without its content could not be restored.
    Case const size_cases[] = {
        { R"({"gnome":24})", "the cursor size backup: invalid type: integer `24`, expected a string" },
        { R"({"kdeFile":"none"})", "the cursor size backup's xresourcesFile is not none, file or link" },
        { R"({"kdeFile":"none","xresourcesFile":"file"})", "the cursor size backup holds no bytes of ~/.Xresources" },
    };
    for (auto const& test : size_cases)
        EXPECT_EQ(reason(read_cursor_size_backup_json(test.json)), test.error) << test.json;
}

}
