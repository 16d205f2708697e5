// The Windows base size through the registry scheme, against a registry fake that keeps the
// cursor key the way reg.exe exports and imports it for the scripts this program writes.
#include "catalog/library.hpp"
#include "commands/commands.hpp"
#include "scheme/apply.hpp"
#include "scheme/registry_scheme.hpp"
#include "scheme/restore.hpp"
#include "scheme/scheme_script.hpp"
#include "scripted_platform.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>

namespace tamsi {

using namespace std::string_literals;

namespace {

constexpr std::string_view AERO_FILES[] = { "aero_arrow.cur", "aero_helpsel.cur", "aero_working.ani", "aero_busy.ani", "aero_pen.cur",
    "aero_unavail.cur", "aero_ns.cur", "aero_ew.cur", "aero_nwse.cur", "aero_nesw.cur", "aero_move.cur", "aero_up.cur", "aero_link.cur",
    "aero_person.cur", "aero_pin.cur" };

// A cursor directory with one entry per side: each payload only a DIB header's size and width and
// (doubled) height, which is all the directory reader looks at.
std::string cursor_with_sides(std::vector<std::uint32_t> const& sides)
{
    auto u16 = [](std::string& out, std::uint32_t value) { out += static_cast<char>(value & 0xff), out += static_cast<char>(value >> 8 & 0xff); };
    auto u32 = [&](std::string& out, std::uint32_t value) { u16(out, value & 0xffff), u16(out, value >> 16); };
    std::string file;
    u16(file, 0), u16(file, 2), u16(file, static_cast<std::uint32_t>(sides.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * sides.size());
    for (auto side : sides) {
        file += static_cast<char>(side & 0xff), file += static_cast<char>(side & 0xff), file += '\0', file += '\0';
        u16(file, 0), u16(file, 0), u32(file, 12), u32(file, offset);
        offset += 12;
    }
    for (auto side : sides)
        u32(file, 40), u32(file, side), u32(file, side * 2);
    return file;
}

// HKCU\Control Panel\Cursors as the registry tool shows it to the scheme: its string values and
// CursorBaseSize, exported as UTF-16 text, changed by the imported scripts' value lines.
struct CursorKey {
    std::map<std::string, std::string> strings;
    std::optional<std::uint32_t> base_size;
    // A failing tool, for the imports that set a size.
    bool refuse_size_imports { false };

    Result<ToolRun> operator()(std::vector<std::string> const& arguments)
    {
        if (arguments[0] == "export") {
            std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n";
            for (auto const& [name, value] : strings)
                text += fmt::format("\"{}\"=\"{}\"\r\n", escape_scheme_text(name), escape_scheme_text(value));
            if (base_size)
                text += fmt::format("\"CursorBaseSize\"=dword:{:08x}\r\n", *base_size);
            testing::write_text_file(path_from_utf8(arguments[2]), "\xFF\xFE" + testing::utf16le_from_utf8(text));
            return ToolRun {};
        }
        auto script = utf8_from_utf16le(std::string_view(testing::read_text_file(path_from_utf8(arguments[1]))).substr(2));
        auto line = script.find("\"CursorBaseSize\"=");
        if (line == std::string::npos)
            return ToolRun {};
        if (refuse_size_imports && script.find("=dword:", line) != std::string::npos)
            return ToolRun { ToolRun::End::Exited, 1, "Access is denied." };
        auto value = script.substr(line + 17, script.find("\r\n", line) - line - 17);
        if (value == "-")
            base_size.reset();
        else
            base_size = static_cast<std::uint32_t>(std::stoul(value.substr(6), nullptr, 16));
        return ToolRun {};
    }
};

}

class WindowsCursorSize : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_platform.environment["WINDIR"] = utf8_from_path(m_windows);
        for (auto file : AERO_FILES)
            testing::write_text_file(m_windows / "Cursors" / file, "cursor");
        testing::write_text_file(m_folder.path() / "arrow.cur", cursor_with_sides({ 48, 32, 64, 32 }));
        m_key.strings["Arrow"] = utf8_from_path(m_folder.path() / "arrow.cur");
        m_platform.on_registry_tool = [this](std::vector<std::string> const& arguments) { return m_key(arguments); };
    }

    Result<CursorSize> size() const { return m_scheme.cursor_size(); }
    Result<void> set(std::int32_t size) const { return set_cursor_size(m_platform, m_scheme, size); }

    testing::TempFolder m_folder;
    std::filesystem::path m_app = m_folder.path() / "app";
    std::filesystem::path m_windows = m_folder.path() / "Windows";
    testing::ScriptedPlatform m_platform { m_app };
    RegistryCursorScheme m_scheme { m_platform, m_platform, m_platform };
    CursorKey m_key;
};

TEST_F(WindowsCursorSize, TheBaseSizeIsSetAndRestoreGivesBackWhatWasThere)
{
    // The value as it was, or no value at all.
    for (std::optional<std::uint32_t> before : { std::optional<std::uint32_t> { 32 }, std::optional<std::uint32_t> {} }) {
        SCOPED_TRACE(before ? std::to_string(*before) : "none");
        m_key.base_size = before;
        EXPECT_EQ(*size(), (CursorSize { before, { 32, 48, 64 } }));

        ASSERT_TRUE(set(48));
        EXPECT_EQ(m_key.base_size, 48u);
        EXPECT_EQ(*size(), (CursorSize { 48, { 32, 48, 64 } }));
        // A second change keeps the first backup.
        ASSERT_TRUE(set(64));
        EXPECT_EQ(m_key.base_size, 64u);
        EXPECT_EQ(testing::read_text_file(m_app / "cursor-size-backup.json"), before ? "{\"cursorBaseSize\":32}\n" : "{\"cursorBaseSize\":null}\n");

        EXPECT_EQ(m_scheme.change_report(), (ChangeReport { CursorChange::Size, { { "Windows", TakesEffect::Now } } }));

        ASSERT_TRUE(restore_windows_default_cursors(m_scheme));
        EXPECT_EQ(m_scheme.change_report(), (ChangeReport { CursorChange::Restore, { { "Windows", TakesEffect::Now } } }));
        EXPECT_EQ(m_key.base_size, before);
        EXPECT_FALSE(std::filesystem::exists(m_app / "cursor-size-backup.json")) << "the next change records afresh";
        EXPECT_EQ(m_platform.events().back(), "reload");
    }
}

TEST_F(WindowsCursorSize, ASizeTheArrowLacksIsRefusedAndAFailureRollsBack)
{
    m_key.base_size = 32;
    EXPECT_EQ(set(40).error(), "The active cursors have no size 40");
    EXPECT_EQ(set(0).error(), "The active cursors have no size 0");
    EXPECT_EQ(m_key.base_size, 32u);
    EXPECT_FALSE(std::filesystem::exists(m_app / "cursor-size-backup.json"));
    for (auto const& event : m_platform.events())
        EXPECT_FALSE(event.starts_with("tool import")) << event;

    // Windows refuses to reload the cursors: the size from before is written back and reloaded.
    m_platform.on_reload = [] { return failure("the cursors stayed"); };
    EXPECT_EQ(set(48).error(), "Windows could not reload cursors: the cursors stayed");
    EXPECT_EQ(m_key.base_size, 32u);
    EXPECT_EQ(m_scheme.change_report(), std::nullopt) << "a failed change reports nothing";
    // The registry tool refuses the value: nothing was changed, and it says why.
    m_platform.on_reload = nullptr;
    m_key.refuse_size_imports = true;
    EXPECT_EQ(set(64).error(), "Access is denied.");
    EXPECT_EQ(m_key.base_size, 32u);
}

TEST_F(WindowsCursorSize, SizesComeFromTheArrowOrFallBack)
{
    struct Case {
        char const* name;
        std::optional<std::string> arrow_bytes;
        std::vector<std::uint32_t> sizes;
    };
    std::vector<std::uint32_t> const fallback { 24, 32, 48, 64, 96 };
    Case const cases[] = {
        // An animated arrow: its first frame's directory.
        { "an animated cursor",
            "RIFF\x00\x00\x00\x00" "ACONanih\x04\x00\x00\x00....LIST\x00\x00\x00\x00" "framicon\x00\x00\x00\x00"s + cursor_with_sides({ 24, 96 }), { 24, 96 } },
        { "a file that is no cursor", "not a cursor", fallback },
        { "no arrow file", std::nullopt, fallback },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto path = m_folder.path() / "case.cur";
        std::filesystem::remove(path);
        if (test.arrow_bytes) {
            auto bytes = *test.arrow_bytes;
            // Sizes of the RIFF, the LIST and the icon chunk, each counted from after its own header.
            auto put = [&](std::size_t at, std::size_t value) {
                for (int i = 0; i < 4; ++i)
                    bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
            };
            if (bytes.starts_with("RIFF")) {
                // "RIFF" size "ACON", "anih" 4 "....", "LIST" size "fram", "icon" size, then the directory.
                std::size_t icon_size = bytes.size() - 44;
                put(4, bytes.size() - 8);
                put(28, icon_size + 12);
                put(40, icon_size);
            }
            testing::write_text_file(path, bytes);
        }
        m_key.strings["Arrow"] = utf8_from_path(path);
        EXPECT_EQ(size()->sizes, test.sizes);
    }
}

TEST_F(WindowsCursorSize, APackAnswersTheSizesEachOfItsRoleFilesHolds)
{
    auto root = m_app / "cursor-imports";
    LocalPack pack;
    pack.id = "neon";
    pack.name = "Neon";
    pack.folder = "neon";
    auto role = [&](std::string const& key, std::string const& file, std::string const& content) {
        pack.roles[key].file = file;
        if (!content.empty())
            testing::write_text_file(root / "neon" / path_from_utf8(file), content);
    };
    role("arrow", "arrow.cur", cursor_with_sides({ 32 }));
    role("busy", "busy.cur", cursor_with_sides({ 48, 24, 32, 24 }));
    // Left out: a file that is gone, one that is no cursor, and one outside the pack's folder.
    role("help", "help.cur", "");
    role("text", "text.cur", "not a cursor");
    testing::write_text_file(root / "other.cur", cursor_with_sides({ 64 }));
    role("hand", "../other.cur", "");
    ASSERT_TRUE(save_imported_catalog(m_platform, LocalCatalog { { pack } }));

    Context context { m_platform, m_scheme };
    auto reply = dispatch_command(context, "cursor_pack_sizes", R"({"packId": "neon"})");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, R"({"arrow":[32],"busy":[24,32,48]})");
    EXPECT_EQ(dispatch_command(context, "cursor_pack_sizes", R"({"packId": "gone"})").error(), "Cursor pack is not in the local catalog");
}

}
