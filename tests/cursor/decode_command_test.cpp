// tamsi-cursors-cli decode FILE... [--out DIR]
#include "cli.hpp"
#include "cursor_fixtures.hpp"
#include "scripted_platform.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace tamsi {

namespace {

using namespace testing;

// Runs the decode command inside the test process, with string streams in place of the standard
// ones and a temporary folder for its input and output. Tests write small cursors, run the command
// and compare its exit status, both texts and the image files.
class DecodeCommand : public ::testing::Test {
protected:
    int run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "decode");
        std::istringstream in;
        // Both streams are emptied first, so after a call they hold the output of that run alone.
        // A test that needs the text of an earlier run must copy it before running again.
        m_out.str({});
        m_err.str({});
        return run_cli(arguments, in, m_out, m_err);
    }

    std::filesystem::path write_cursor(std::string const& name, Bytes const& bytes)
    {
        auto path = m_folder.path() / name;
        // The string is built from a range and not from a C string, so zero bytes in the cursor
        // data are kept. The name may include a subfolder, as in "one/arrow.cur".
        write_text_file(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    TempFolder m_folder;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

Bytes read_bytes(std::filesystem::path const& path)
{
    // Binary mode and stream buffer iterators keep every byte, line ends and spaces included. A
    // file that cannot be opened gives an empty result, which then fails the comparison with the
    // expected image.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes sample_cursor()
{
    EntrySpec spec;
    // Only pixels with x from 5 to 31 and y from 7 to 31 are opaque, which makes 27 columns and 25
    // rows. The hotspot set below is the top left pixel of that visible part.
    spec.payload = dib32(32, 32, [](std::uint32_t x, std::uint32_t y) { return Rgba { 10, 20, 30, static_cast<std::uint8_t>(x > 4 && y > 6 ? 255 : 0) }; });
    spec.hotspot_x = 5;
    spec.hotspot_y = 7;
    return cursor_file({ spec });
}

}

TEST_F(DecodeCommand, PrintsPreviewHoverAndHotspotAsJson)
{
    auto path = write_cursor("arrow.cur", sample_cursor());
    ASSERT_EQ(run({ path.string() }), 0) << m_err.str();
    EXPECT_EQ(m_err.str(), "");
    // The text is copied out of the stream because str() returns a temporary, while the parser
    // below needs a pointer that stays valid.
    std::string output = m_out.str();
    ASSERT_TRUE(output.ends_with("\n"));
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
    rapidjson::Document json;
    // With a length, so RapidJSON's SSE2 scan does not read past the text's end in 16-byte steps.
    json.Parse(output.data(), output.size());
    ASSERT_FALSE(json.HasParseError());
    ASSERT_TRUE(json.IsObject());
    // Exactly three members: a run with one file does not name the file or a folder in its output.
    EXPECT_EQ(json.MemberCount(), 3u);
    auto preview = data_url_png(json["preview"].GetString());
    ASSERT_TRUE(preview);
    auto pixels = read_png_with_libpng(*preview);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 35u); // 27 visible columns + 8
    auto hover = data_url_png(json["hover"].GetString());
    ASSERT_TRUE(hover);
    EXPECT_TRUE(read_png_with_libpng(*hover));
    ASSERT_TRUE(json["hotspot"].IsArray());
    // The hotspot is printed as stored in the cursor's directory entry, even though the preview is
    // 35 pixels wide and the frame 32.
    EXPECT_EQ(json["hotspot"][0].GetUint(), 5u);
    EXPECT_EQ(json["hotspot"][1].GetUint(), 7u);
}

TEST_F(DecodeCommand, OutWritesTheSamePngsIntoANewFolder)
{
    auto path = write_cursor("arrow.cur", sample_cursor());
    // Neither "images" nor "arrow" exists yet, so the command has to create both levels. With a
    // single input the images go straight into the given folder, without a subfolder named after
    // the file.
    auto out = m_folder.path() / "images" / "arrow";
    ASSERT_EQ(run({ path.string(), "--out", out.string() }), 0) << m_err.str();
    std::string output = m_out.str();
    rapidjson::Document json;
    json.Parse(output.data(), output.size());
    ASSERT_TRUE(json.IsObject());
    // The right side is an optional, so a data URL that does not decode compares unequal and fails
    // the check, whatever the file holds.
    EXPECT_EQ(read_bytes(out / "preview.png"), data_url_png(json["preview"].GetString()));
    EXPECT_EQ(read_bytes(out / "hover.png"), data_url_png(json["hover"].GetString()));
    // The option may come first too.
    ASSERT_EQ(run({ "--out", out.string(), path.string() }), 0) << m_err.str();
}

TEST_F(DecodeCommand, FailuresPrintTheErrorTextAndExitOne)
{
    auto missing = m_folder.path() / "missing.cur";
    EXPECT_EQ(run({ missing.string() }), 1);
    EXPECT_EQ(m_err.str(), "Could not read " + missing.string() + ": " + testing::file_not_found_text() + "\n");
    EXPECT_EQ(m_out.str(), "");
    EntrySpec icon_entry;
    icon_entry.payload = dib32(32, 32, [](std::uint32_t, std::uint32_t) { return Rgba {}; });
    // Type 1 in the header marks an icon, where a cursor has 2, so the file is readable but holds
    // nothing the command accepts.
    auto not_cursor = write_cursor("icon.ico", cursor_file({ icon_entry }, 1));
    EXPECT_EQ(run({ not_cursor.string(), "--out", (m_folder.path() / "never").string() }), 1);
    EXPECT_EQ(m_err.str(), "No supported cursor frame found\n");
    // A failed decode must not leave an empty output folder behind.
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "never"));
}

TEST_F(DecodeCommand, WrongCommandLinesExitTwo)
{
    // Status 2 is for a command line that makes no sense, apart from 1 for files that fail: no
    // file at all, an option without a file, and an option without its value.
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({ "--out", m_folder.path().string() }), 2);
    EXPECT_EQ(run({ "a.cur", "b.cur", "--out" }), 2);
    // The streams are emptied for each run, so this looks at the message of the last command line
    // only.
    EXPECT_TRUE(m_err.str().starts_with("tamsi-cursors-cli: ")) << m_err.str();
}

namespace {

std::vector<rapidjson::Document> json_lines(std::string const& output)
{
    std::vector<rapidjson::Document> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        // The parser copies strings into the document, so reusing the line buffer on the next turn
        // is harmless. The length is passed for the same reason as in the first test.
        lines.emplace_back().Parse(line.data(), line.size());
        // This check reports a bad line but does not stop, so callers still compare the number of
        // lines before they index into the result.
        EXPECT_TRUE(lines.back().IsObject()) << line;
    }
    return lines;
}

// Differs from the sample cursor in size, colour, visible area and hotspot, so results that end up
// on the wrong line or in the wrong folder are noticed.
Bytes other_cursor()
{
    EntrySpec spec;
    spec.payload = dib32(48, 48, [](std::uint32_t x, std::uint32_t) { return Rgba { 200, 0, 0, static_cast<std::uint8_t>(x < 20 ? 255 : 0) }; });
    spec.hotspot_x = 1;
    spec.hotspot_y = 2;
    return cursor_file({ spec });
}

}

// Many files: one line per file in the order given, each naming its file and its own folder,
// with the values that decoding that file alone prints; two inputs of the same name get two folders.
TEST_F(DecodeCommand, ManyFilesGiveALineAndAFolderEach)
{
    std::vector<std::string> files {
        write_cursor("one/arrow.cur", sample_cursor()).string(),
        write_cursor("two/arrow.cur", other_cursor()).string(),
        write_cursor("busy.cur", other_cursor()).string(),
    };
    // The single runs come first and their output is kept as the reference for the combined run.
    std::vector<std::string> alone;
    for (auto const& file : files) {
        ASSERT_EQ(run({ file }), 0) << m_err.str();
        alone.push_back(m_out.str());
    }
    auto out = m_folder.path() / "images";
    std::vector<std::string> arguments = files;
    // Placing the option after the first file shows that it may stand between inputs. The copy
    // leaves the list of files intact for the comparisons below.
    arguments.insert(arguments.begin() + 1, { "--out", out.string() });
    ASSERT_EQ(run(arguments), 0) << m_err.str();
    EXPECT_EQ(m_err.str(), "");
    auto lines = json_lines(m_out.str());
    ASSERT_EQ(lines.size(), 3u);
    // Each folder takes the full file name, extension included. The second "arrow.cur" gets "-2",
    // numbered by its place among inputs of the same name in the order given.
    std::vector<std::filesystem::path> folders { out / "arrow.cur", out / "arrow.cur-2", out / "busy.cur" };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto& line = lines[i];
        EXPECT_EQ(line["file"].GetString(), files[i]);
        EXPECT_EQ(line["folder"].GetString(), folders[i].string());
        rapidjson::Document single;
        single.Parse(alone[i].data(), alone[i].size());
        // One side is made a string so that the texts are compared; two bare character pointers
        // would be compared by address.
        EXPECT_EQ(std::string(line["preview"].GetString()), single["preview"].GetString());
        EXPECT_EQ(std::string(line["hover"].GetString()), single["hover"].GetString());
        EXPECT_EQ(line["hotspot"], single["hotspot"]);
        EXPECT_EQ(read_bytes(folders[i] / "preview.png"), data_url_png(line["preview"].GetString()));
        EXPECT_EQ(read_bytes(folders[i] / "hover.png"), data_url_png(line["hover"].GetString()));
    }
    // Without --out only the lines.
    ASSERT_EQ(run(files), 0);
    auto plain = json_lines(m_out.str());
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_FALSE(plain[0].HasMember("folder"));
}

// A file that cannot be read or decoded does not stop the others: its line and standard error
// carry the message that decoding it alone gives, no folder is made for it, and the exit status is 1.
TEST_F(DecodeCommand, ABadFileAmongGoodOnesFailsAloneAndTheRunExitsOne)
{
    EntrySpec icon_entry;
    icon_entry.payload = dib32(32, 32, [](std::uint32_t, std::uint32_t) { return Rgba {}; });
    // The bad files stand at positions 1 and 2 with a good one on either side, so both stopping
    // early and skipping the wrong line would show.
    std::vector<std::string> files {
        write_cursor("first.cur", sample_cursor()).string(),
        (m_folder.path() / "missing.cur").string(),
        write_cursor("icon.cur", cursor_file({ icon_entry }, 1)).string(),
        write_cursor("last.cur", other_cursor()).string(),
    };
    std::vector<std::string> messages;
    for (std::size_t i : { 1, 2 }) {
        ASSERT_EQ(run({ files[i] }), 1);
        // Drops the final newline, since the message is next compared inside a JSON value and in
        // the middle of a longer text.
        messages.push_back(m_err.str().substr(0, m_err.str().size() - 1));
    }
    auto out = m_folder.path() / "images";
    std::vector<std::string> arguments = files;
    arguments.insert(arguments.end(), { "--out", out.string() });
    EXPECT_EQ(run(arguments), 1);
    // With many files each message is preceded by its path and a colon, which a single run leaves
    // out. The order is that of the inputs.
    EXPECT_EQ(m_err.str(), files[1] + ": " + messages[0] + "\n" + files[2] + ": " + messages[1] + "\n");
    auto lines = json_lines(m_out.str());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1]["error"].GetString(), messages[0]);
    EXPECT_EQ(lines[2]["error"].GetString(), messages[1]);
    for (std::size_t i : { 1, 2 }) {
        EXPECT_FALSE(lines[i].HasMember("preview"));
        EXPECT_FALSE(lines[i].HasMember("folder"));
    }
    EXPECT_FALSE(std::filesystem::exists(out / "missing.cur"));
    EXPECT_FALSE(std::filesystem::exists(out / "icon.cur"));
    for (std::size_t i : { 0, 3 }) {
        EXPECT_FALSE(lines[i].HasMember("error"));
        EXPECT_EQ(read_bytes(out / path_from_utf8(files[i]).filename() / "preview.png"), data_url_png(lines[i]["preview"].GetString()));
    }
}

// A folder holds the same file under several names. Each copy gets the line and images that
// decoding it alone gives; the same bytes named .ani and .cur stay an animated and a still cursor.
TEST_F(DecodeCommand, CopiesOfOneFileDecodeAsEachAlone)
{
    // Builds a complete cursor file for one frame, with the left 9 columns opaque in the given
    // shade of red, so frames differ in colour only.
    auto frame = [](std::uint8_t shade) {
        EntrySpec spec;
        spec.payload = dib32(32, 32, [shade](std::uint32_t x, std::uint32_t) { return Rgba { shade, 0, 0, static_cast<std::uint8_t>(x < 9 ? 255 : 0) }; });
        return cursor_file({ spec });
    };
    Bytes animation = ani_file({ frame(40), frame(200) });
    // The copies are mixed with another cursor: the animation is at 0, 2 and 3, the still one at 1
    // and 4. The copy at 2 has the same bytes but another extension, so reusing a result by
    // content alone would give it the wrong hover image.
    std::vector<std::string> files {
        write_cursor("wait.ani", animation).string(),
        write_cursor("arrow.cur", sample_cursor()).string(),
        write_cursor("watch.cur", animation).string(),
        write_cursor("progress.ani", animation).string(),
        write_cursor("left_ptr.cur", sample_cursor()).string(),
    };
    std::vector<std::string> alone;
    for (auto const& file : files) {
        ASSERT_EQ(run({ file }), 0) << m_err.str();
        alone.push_back(m_out.str());
    }
    // The animated hover image and the still one really differ, so the check below can tell them apart.
    ASSERT_NE(json_lines(alone[0])[0]["hover"], json_lines(alone[2])[0]["hover"]);
    auto out = m_folder.path() / "images";
    std::vector<std::string> arguments = files;
    arguments.insert(arguments.end(), { "--out", out.string() });
    ASSERT_EQ(run(arguments), 0) << m_err.str();
    auto lines = json_lines(m_out.str());
    ASSERT_EQ(lines.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A single run prints one line, so its values are in element 0. The list is kept in a
        // variable because the values compared below belong to it.
        auto single = json_lines(alone[i]);
        for (char const* key : { "preview", "hover", "hotspot" })
            EXPECT_EQ(lines[i][key], single[0][key]) << files[i] << ' ' << key;
        // All five names differ, so no folder gets a number and each can be found by file name
        // alone.
        auto folder = out / path_from_utf8(files[i]).filename();
        EXPECT_EQ(read_bytes(folder / "hover.png"), data_url_png(single[0]["hover"].GetString())) << files[i];
    }
}

}
