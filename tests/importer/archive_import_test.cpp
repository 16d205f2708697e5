#include "archive_fixture.hpp"
#include "catalog/library.hpp"
#include "importer/archive_unpacking.hpp"
#include "importer/import.hpp"
#include "importer/pack_id.hpp"
#include "temp_folder.hpp"
#include "tiny_cursor.hpp"
#include "xcursor/xcursor_file.hpp"

#include <gtest/gtest.h>

namespace tamsi {

namespace {

using testing::ArchiveItem;
using testing::ArchiveKind;
using Kind = ArchiveItem::Kind;

constexpr char const INSTALL_INF[] = "[Strings]\r\nscheme_name = \"Packed\"\r\n"
                                     "pointer=arrow.cur\nhelp=help.cur\nwork=work.cur\nbusy=busy.cur\ncross=cross.cur\ntext=text.cur\n"
                                     "hand=hand.cur\nunavailable=no.cur\nvert=vert.cur\nhorz=horz.cur\ndgn1=dgn1.cur\ndgn2=dgn2.cur\n"
                                     "move=move.cur\nalternate=alt.cur\nlink=link.cur\n";

// A Windows pack inside one folder, as packs are shared: an Install.inf and its fifteen files.
std::vector<ArchiveItem> windows_pack(std::string const& folder)
{
    // The folder has an entry of its own here, while theme() lists only what lies inside its
    // folders, so archives with and without directory entries are both covered.
    std::vector<ArchiveItem> items { { folder + "/", Kind::Directory, {} }, { folder + "/Install.inf", Kind::File, INSTALL_INF } };
    // Raised before each use, so the fifteen cursors are built from 15, 20 and so on up to 85,
    // each from a different value.
    unsigned char shade = 10;
    for (auto file : { "arrow", "help", "work", "busy", "cross", "text", "hand", "no", "vert", "horz", "dgn1", "dgn2", "move", "alt", "link" }) {
        auto bytes = testing::tiny_cursor(shade += 5);
        items.push_back({ folder + "/" + file + ".cur", Kind::File, std::string(bytes.begin(), bytes.end()) });
    }
    return items;
}

// A still Xcursor file of one w×h image of one colour.
std::string xcursor(std::uint32_t width, std::uint32_t height, std::uint8_t shade)
{
    CursorAnimation animation;
    // The one value fills all four bytes of each pixel, alpha included. The width is widened to
    // size_t first, so that the byte count is not multiplied out in 32 bits.
    animation.frames.push_back({ { width, height, 1, 1, std::vector<std::uint8_t>(std::size_t { width } * height * 4, shade) } });
    animation.steps.push_back({ 0, 0 });
    return encode_xcursor_file(animation).value();
}

// An Xcursor theme with a default cursor and a text cursor, other names as links to them the way
// themes ship, and `extra` added.
std::vector<ArchiveItem> theme(std::string const& folder, std::vector<ArchiveItem> extra = {})
{
    // A symbolic link's target counts from the folder of the link itself, so "left_ptr" and
    // "./xterm" both name files in cursors.
    std::vector<ArchiveItem> items {
        { folder + "/index.theme", Kind::File, "[Icon Theme]\nName=Packed Theme\nComment=x\n" },
        { folder + "/cursors/left_ptr", Kind::File, xcursor(24, 24, 200) },
        { folder + "/cursors/xterm", Kind::File, xcursor(24, 24, 90) },
        { folder + "/cursors/default", Kind::SymbolicLink, "left_ptr" },
        { folder + "/cursors/ibeam", Kind::SymbolicLink, "./xterm" },
    };
    // The extra entries go last, so a hard link passed in here follows the file it names, the
    // order in which tar archives store them.
    items.insert(items.end(), extra.begin(), extra.end());
    return items;
}

// Puts the extra entries after a complete, valid list. A refusal can then only come from what was
// added, not from a pack that lacks a file.
std::vector<ArchiveItem> with(std::vector<ArchiveItem> items, std::vector<ArchiveItem> const& extra)
{
    items.insert(items.end(), extra.begin(), extra.end());
    return items;
}

// Entries of every name up to `count`, each a tiny file.
std::vector<ArchiveItem> many_files(std::size_t count)
{
    std::vector<ArchiveItem> items;
    // With a count of 4097 the names run from file-0 to file-4096. One byte each keeps the files
    // far below the size limits, so the number of entries is the only limit passed.
    for (std::size_t i = 0; i < count; ++i)
        items.push_back({ "pack/file-" + std::to_string(i), Kind::File, "x" });
    return items;
}

// Each file in a folder of its own, named by nothing but the file's name.
std::vector<ArchiveItem> files_in_own_folders(std::size_t count)
{
    std::vector<ArchiveItem> items;
    for (std::size_t i = 0; i < count; ++i)
        items.push_back({ "p/more/f-" + std::to_string(i) + "/x", Kind::File, "x" });
    return items;
}

// A file below `folders` folders.
std::string nested_name(std::size_t folders)
{
    std::string name = "p";
    for (std::size_t i = 1; i < folders; ++i)
        name += "/d";
    return name + "/deep.txt";
}

// One row of the table: the entries to pack, the archive kind to pack them as, and the outcome.
// The label becomes the end of the test's name, and error must not be null because the test reads
// its first character.
struct ArchiveCase {
    char const* label;
    ArchiveKind kind;
    std::vector<ArchiveItem> items;
    // Empty for an archive that imports; otherwise a part of the error.
    char const* error;
};

std::vector<ArchiveCase> archive_cases()
{
    std::string bomb(MAX_ARCHIVE_ENTRY_BYTES + 1, '\0');
    return {
        { "zip_windows_pack", ArchiveKind::Zip, windows_pack("Packed Cursors"), "" },
        { "tar_gz_windows_pack", ArchiveKind::TarGz, windows_pack("Packed Cursors"), "" },
        { "tar_xz_windows_pack", ArchiveKind::TarXz, windows_pack("Packed Cursors"), "" },
        { "tar_bz2_windows_pack", ArchiveKind::TarBz2, windows_pack("Packed Cursors"), "" },
        { "zip_link_inside", ArchiveKind::Zip, with(windows_pack("p"), { { "p/extra/arrow.cur", Kind::SymbolicLink, "../arrow.cur" } }), "" },
        { "zip_theme", ArchiveKind::Zip, theme("Packed"), "" },
        { "tar_gz_theme", ArchiveKind::TarGz, theme("Packed"), "" },
        { "tar_xz_theme_hard_link", ArchiveKind::TarXz, theme("Packed", { { "Packed/cursors/text", Kind::HardLink, "Packed/cursors/xterm" } }), "" },

        { "zip_climbing_name", ArchiveKind::Zip, with(windows_pack("p"), { { "../outside.cur", Kind::File, "x" } }), "../outside.cur climbs out of the archive" },
        { "tar_climbing_name", ArchiveKind::TarGz, with(windows_pack("p"), { { "p/../../outside", Kind::File, "x" } }), "climbs out of the archive" },
        { "zip_absolute_link", ArchiveKind::Zip, with(windows_pack("p"), { { "p/passwd", Kind::SymbolicLink, "/etc/passwd" } }), "p/passwd links outside the archive" },
        { "tar_climbing_link", ArchiveKind::TarGz, theme("t", { { "t/cursors/hand2", Kind::SymbolicLink, "../../../hand2" } }), "t/cursors/hand2 links outside the archive" },
        { "tar_hard_link_out", ArchiveKind::TarGz, with(windows_pack("p"), { { "p/shadow", Kind::HardLink, "../etc/shadow" } }), "p/shadow links outside the archive" },
        { "tar_device", ArchiveKind::TarGz, with(windows_pack("p"), { { "p/null", Kind::CharacterDevice, {} } }), "p/null is a device, a pipe or another special file" },
        { "tar_pipe", ArchiveKind::TarXz, with(windows_pack("p"), { { "p/fifo", Kind::Pipe, {} } }), "p/fifo is a device, a pipe or another special file" },
        { "zip_bomb_entry", ArchiveKind::Zip, with(windows_pack("p"), { { "p/readme.txt", Kind::File, bomb } }), "p/readme.txt is larger than 16 MiB" },
        { "tar_bomb_entry", ArchiveKind::TarXz, with(windows_pack("p"), { { "p/readme.txt", Kind::File, bomb } }), "p/readme.txt is larger than 16 MiB" },
        { "zip_too_many_entries", ArchiveKind::Zip, many_files(MAX_ARCHIVE_ENTRIES + 1), "it holds more than 4096 entries" },
        // Half the entries, each in a folder of its own that only its name implies.
        { "tar_implied_folders_past_entries", ArchiveKind::TarGz, with(windows_pack("p"), files_in_own_folders(MAX_ARCHIVE_ENTRIES / 2)),
            "it holds more than 4096 entries" },
        { "zip_name_too_deep", ArchiveKind::Zip, with(windows_pack("p"), { { nested_name(MAX_ARCHIVE_DEPTH), Kind::File, "x" } }),
            "is nested more than 32 folders deep" },
        { "tar_name_at_the_depth_limit", ArchiveKind::TarGz, with(windows_pack("p"), { { nested_name(MAX_ARCHIVE_DEPTH - 1), Kind::File, "x" } }), "" },
        { "theme_files_not_xcursor", ArchiveKind::TarGz,
            { { "t/index.theme", Kind::File, "[Icon Theme]\nName=Fake\n" }, { "t/cursors/left_ptr", Kind::File, "GIF89a not a cursor" } },
            "left_ptr: not an Xcursor file" },
        // 1100×1000 pixels take 4.4 MB as a cursor file, more than a pack's cursor may.
        { "theme_cursor_over_cap", ArchiveKind::TarGz,
            { { "t/index.theme", Kind::File, "[Icon Theme]\nName=Huge\n" }, { "t/cursors/left_ptr", Kind::File, xcursor(1100, 1000, 255) } },
            "the cursor is larger than a cursor file may be" },
        { "theme_without_default", ArchiveKind::Zip, { { "t/cursors/xterm", Kind::File, xcursor(24, 24, 90) } }, "t is missing arrow" },
        // The scheme's file is named by its place in the user's archive, never in the folder it was
        // unpacked into.
        { "zip_scheme_missing_a_file", ArchiveKind::Zip, { { "Broken/Install.inf", Kind::File, "[Strings]\r\nscheme_name = \"Broken\"\r\npointer=arrow.cur\n" } },
            "download.zip/Broken/Install.inf is missing arrow" },
        { "nothing_to_import", ArchiveKind::Zip, { { "notes/readme.txt", Kind::File, "hello" } }, "No Install.inf cursor scheme or cursor theme found in" },
    };
}

}

// Gives each case its own temporary folder, with the application's data in a subfolder. The fields
// are initialised in the order declared and each builds on those above it, so m_folder must stay
// first.
class ArchiveImport : public ::testing::TestWithParam<ArchiveCase> {
protected:
    testing::TempFolder m_folder;
    std::filesystem::path m_app = m_folder.path() / "app";
    std::filesystem::path m_library = m_app / "cursor-imports";
    testing::TestPlatform m_platform { m_app };
};

TEST_P(ArchiveImport, ImportsOrRefusesLeavingTheLibraryAsItWas)
{
    auto const& test = GetParam();
    // Only the folder can be made canonical, as the archive does not exist yet. The expected id
    // below is built from this path's text, so a temporary folder reached through a symbolic link
    // must be resolved first.
    auto archive = std::filesystem::canonical(m_folder.path()) / ("download" + testing::archive_suffix(test.kind));
    testing::write_archive(archive, test.kind, test.items);
    // A pack already in the library, which a refused archive must leave as it was.
    auto existing = import_cursor_folder(m_platform, utf8_from_path(testing::real_packs_folder() / "pxga"));
    ASSERT_TRUE(existing) << existing.error();
    // Taken after the first import and before the archive is touched, so any difference found
    // later comes from the archive.
    auto catalog_before = testing::read_text_file(m_app / "user-cursors.json");
    auto folders_before = testing::entry_names(m_library);

    auto imported = import_cursor_folder(m_platform, utf8_from_path(archive));
    // An empty string starts with its terminating zero, so this is true only for rows that expect
    // a refusal.
    if (*test.error) {
        ASSERT_FALSE(imported) << "imported " << imported->imported.size() << " packs";
        // Looks for a part of the message, since some messages carry a path that differs on each
        // run.
        EXPECT_NE(imported.error().find(test.error), std::string::npos) << imported.error();
        EXPECT_EQ(testing::read_text_file(m_app / "user-cursors.json"), catalog_before);
        EXPECT_EQ(testing::entry_names(m_library), folders_before);
        return;
    }
    ASSERT_TRUE(imported) << imported.error();
    // Counts only what this call brought in; the pack imported earlier is in the catalog but not
    // in this list.
    ASSERT_EQ(imported->imported.size(), 1u);
    auto const& pack = imported->imported[0];
    EXPECT_EQ(pack.id, imported_pack_id(utf8_from_path(archive), pack.name));
    EXPECT_EQ(pack.author, "Imported");
    // Holds for the themes too, although they ship only two cursor images and some links to them:
    // the import has to fill the remaining roles.
    EXPECT_EQ(pack.roles.size(), 15u);
    // The working folders are gone; only the packs remain.
    auto folders = testing::entry_names(m_library);
    // The pack's folder carries its id as its name, so the library must hold the earlier entries
    // plus this one and nothing else.
    folders_before.insert(pack.id);
    EXPECT_EQ(folders, folders_before);

    // The same archive again replaces the pack under the same id.
    auto again = import_cursor_folder(m_platform, utf8_from_path(archive));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->imported.at(0).id, pack.id);
    // An equal count shows that the entry was replaced; an entry added beside the old one would
    // make it one larger.
    EXPECT_EQ(again->catalog.packs.size(), imported->catalog.packs.size());
}

// One broken scheme of several does not fail the archive: the others import, and the skipped one
// is named by its place in the user's archive.
TEST(ArchiveImportOfSeveralSchemes, ABrokenSchemeIsSkippedAndNamedInTheArchive)
{
    testing::TempFolder folder;
    testing::TestPlatform platform(folder.path() / "app");
    auto archive = std::filesystem::canonical(folder.path()) / "Several.tar.gz";
    testing::write_archive(archive, ArchiveKind::TarGz,
        with(windows_pack("Good"), { { "Broken/Install.inf", ArchiveItem::Kind::File, "[Strings]\r\nscheme_name = \"Broken\"\r\npointer=arrow.cur\n" } }));
    auto imported = import_cursor_folder(platform, utf8_from_path(archive));
    ASSERT_TRUE(imported) << imported.error();
    ASSERT_EQ(imported->imported.size(), 1u);
    EXPECT_EQ(imported->imported[0].name, "Packed");
    EXPECT_EQ(imported->skipped, std::vector<std::string> { utf8_from_path(archive) + "/Broken/Install.inf is missing arrow" });
}

// GoogleTest accepts only letters, digits and underscores in these names and needs each to be
// unique, so a new row's label must keep to that.
INSTANTIATE_TEST_SUITE_P(Archives, ArchiveImport, ::testing::ValuesIn(archive_cases()), [](auto const& test) { return std::string(test.param.label); });

TEST(ArchiveUnpacking, HoldsEveryLimitWithTheLastEntryThatFits)
{
    // Three files of 100 bytes: limits set at exactly what they take pass, one less fails.
    testing::TempFolder folder;
    std::vector<ArchiveItem> items;
    for (int i = 0; i < 3; ++i)
        items.push_back({ "f" + std::to_string(i), Kind::File, std::string(100, 'x') });
    auto archive = folder.path() / "three.zip";
    testing::write_archive(archive, ArchiveKind::Zip, items);
    struct LimitCase {
        ArchiveLimits limits;
        char const* error;
    };
    // The limits are the number of entries, the bytes of one entry and the bytes of all together.
    // Each failing row lowers one of them by one: with a total of 299, the first two files take
    // 200 and the third would bring it to 300.
    for (auto const& [limits, error] : std::vector<LimitCase> {
             { { 3, 100, 300 }, "" },
             { { 2, 100, 300 }, "it holds more than 2 entries" },
             { { 3, 99, 300 }, "f0 is larger than 99 bytes" },
             { { 3, 100, 299 }, "it unpacks to more than 299 bytes" },
         }) {
        // The limits are part of the folder's name, such as out-3-99-300, so no row finds files
        // that another row unpacked.
        auto out = folder.path() / ("out-" + std::to_string(limits.entries) + "-" + std::to_string(limits.entry_bytes) + "-" + std::to_string(limits.total_bytes));
        std::filesystem::create_directory(out);
        auto unpacked = unpack_archive(native_platform().files, archive, ArchiveFormat::Zip, out, limits);
        if (*error) {
            ASSERT_FALSE(unpacked) << error;
            // Compares the whole message, which pins down the entry named and the limit as it is
            // printed.
            EXPECT_EQ(unpacked.error(), error);
        } else {
            ASSERT_TRUE(unpacked) << unpacked.error();
            // Reads the last of the three files, so a limit that stopped one entry early would
            // show here.
            EXPECT_EQ(testing::read_text_file(out / "f2"), std::string(100, 'x'));
        }
    }
}

TEST(ThemeImport, ABusyCursorTooLargeForTheLibraryKeepsItsSmallerSizes)
{
    // 50 steps at 32, 64 and 128 pixels take about 4.4 MB as an animated cursor file, more than a
    // pack's cursor may; without the 128-pixel images they fit. A single size that does not fit is
    // refused (the archive table's oversized cursor).
    CursorAnimation busy;
    for (std::uint8_t step = 0; step < 50; ++step) {
        std::vector<SizedCursorImage> frame;
        for (std::uint32_t side : { 32u, 64u, 128u }) {
            // Opaque, each step its own red, so that the steps cannot be told apart by alpha rounding.
            std::vector<std::uint8_t> rgba;
            for (std::size_t pixel = 0; pixel < std::size_t { side } * side; ++pixel)
                rgba.insert(rgba.end(), { static_cast<std::uint8_t>(step + 1), 0, 0, 255 });
            // The pixels can be moved out because the vector is made anew for each size.
            frame.push_back({ side, side, 2, 3, std::move(rgba) });
        }
        busy.frames.push_back(std::move(frame));
        busy.steps.push_back({ step, 2 });
    }
    testing::TempFolder folder;
    auto theme = folder.path() / "Spinner";
    std::filesystem::create_directories(theme / "cursors");
    testing::write_text_file(theme / "index.theme", "[Icon Theme]\nName=Spinner\n");
    // The theme needs an arrow to import at all, so left_ptr goes in beside the cursor under test,
    // which is stored as watch and comes out as the busy role.
    testing::write_text_file(theme / "cursors" / "left_ptr", xcursor(32, 32, 200));
    testing::write_text_file(theme / "cursors" / "watch", encode_xcursor_file(busy).value());
    testing::TestPlatform platform { folder.path() / "app" };

    auto imported = import_cursor_folder(platform, utf8_from_path(theme));
    ASSERT_TRUE(imported) << imported.error();
    auto const& pack = imported->imported.at(0);
    auto file = testing::read_text_file(folder.path() / "app" / "cursor-imports" / pack.folder / pack.roles.at("busy").file);
    auto stored = read_cursor_animation(std::as_bytes(std::span(file.data(), file.size())));
    ASSERT_TRUE(stored) << stored.error();
    ASSERT_EQ(stored->steps.size(), 50u);
    for (std::size_t step = 0; step < 50; ++step) {
        auto const& frame = stored->frames.at(stored->steps[step].frame);
        // Must stop the test on a mismatch, because the next lines index both images.
        ASSERT_EQ(frame.size(), 2u) << "step " << step;
        // The product accepts the two sizes in either order: 32 × 64 is 2048, while a pair with
        // the 128-pixel image would give 4096 or 8192.
        EXPECT_EQ(frame[0].width * frame[1].width, 32u * 64u) << "step " << step;
        // The first byte is the red of the first pixel. It must be 1 for step 0 and 50 for step
        // 49, which shows that the steps kept their order and their own images.
        EXPECT_EQ(frame[0].rgba.at(0), step + 1) << "step " << step;
    }
}

}
