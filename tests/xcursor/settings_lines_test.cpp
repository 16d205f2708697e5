/*
 * Takes each sample text through one round: record the key's state, set the value, read it back,
 * then restore from the edited text and the record. The same four calls serve both syntaxes, with
 * `group` naming the KDL block and left empty for spaced lines.
 */
#include "xcursor/ini_file.hpp"

#include <gtest/gtest.h>

namespace tamsi {

// A cursor line set in a file of `key value` lines or of KDL blocks edits only what it owns, adds
// a line or a block only where there is none, leaves a form it cannot edit alone, and goes back
// byte for byte from the record taken before.
TEST(SettingsLines, SpacedAndKdlFilesGetTheirLineAndGiveItBack)
{
    // An `edited` equal to `text` marks a form that must stay untouched.
    struct Case {
        char const* name;
        LineSyntax syntax;
        std::string group;
        std::string key;
        std::string text;
        std::string edited;
    };
    // Where the cursor block exists but lacks the key, the new line goes first in it, above
    // xcursor-size 48. If the brace in "a{b" counted, the block would seem to run on past its own
    // closing brace. The text that ends without a line end gains one before the added block, and
    // restoring must take that away too.
    Case const cases[] = {
        { "a spaced line added at the end", LineSyntax::Spaced, "", "Gtk/CursorThemeName", "Net/ThemeName \"Adwaita\"\n",
            "Net/ThemeName \"Adwaita\"\nGtk/CursorThemeName \"New\"\n" },
        { "a spaced line edited, its blanks kept", LineSyntax::Spaced, "", "Gtk/CursorThemeName", "Gtk/CursorThemeName   \"Old\"\nGtk/CursorThemeNameX 1\n",
            "Gtk/CursorThemeName   \"New\"\nGtk/CursorThemeNameX 1\n" },
        { "a block added after a last line without its end", LineSyntax::Kdl, "cursor", "xcursor-theme", "binds {\n    Mod+T { spawn \"foot\"; }\n}",
            "binds {\n    Mod+T { spawn \"foot\"; }\n}\ncursor {\n    xcursor-theme \"New\"\n}\n" },
        { "a line added to the block", LineSyntax::Kdl, "cursor", "xcursor-theme", "cursor {\n    xcursor-size 48\n}\n",
            "cursor {\n    xcursor-theme \"New\"\n    xcursor-size 48\n}\n" },
        { "a line edited, a brace in a string read as text", LineSyntax::Kdl, "cursor", "xcursor-theme", "cursor {\n\txcursor-theme \"a{b\"\n}\nx {\n}\n",
            "cursor {\n\txcursor-theme \"New\"\n}\nx {\n}\n" },
        { "a block on one line left alone", LineSyntax::Kdl, "cursor", "xcursor-theme", "cursor { xcursor-size 24; }\n", "cursor { xcursor-size 24; }\n" },
        { "a commented-out block is not the block", LineSyntax::Kdl, "cursor", "xcursor-theme", "/-cursor {\n    xcursor-theme \"Old\"\n}\n",
            "/-cursor {\n    xcursor-theme \"Old\"\n}\ncursor {\n    xcursor-theme \"New\"\n}\n" },
        { "a block of that name inside another is not the block", LineSyntax::Kdl, "cursor", "xcursor-theme", "output \"eDP-1\" {\n    cursor {\n    }\n}\n",
            "output \"eDP-1\" {\n    cursor {\n    }\n}\ncursor {\n    xcursor-theme \"New\"\n}\n" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // The record has to come from the text before the edit, since the edited text no longer
        // holds an old value such as "Old".
        auto record = record_ini_key(SettingsFileKind::File, test.text, test.group, test.key, test.syntax);
        // The value goes in with its quotes, and ini_value below gives it back with them.
        auto edited = with_ini_value(test.text, test.group, test.key, "\"New\"", test.syntax);
        EXPECT_EQ(edited, test.edited);
        // The one-line block gets no value, so there is nothing to read back.
        if (edited != test.text) {
            EXPECT_EQ(ini_value(edited, test.group, test.key, test.syntax), "\"New\"");
        }
        // This runs for the untouched form as well: restoring must not alter a text that was never
        // edited.
        EXPECT_EQ(restored_ini_key(edited, test.group, test.key, record, test.syntax), test.text);
    }
}

}
