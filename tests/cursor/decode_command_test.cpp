// tamsi-cursors-cli decode FILE [--out DIR]
#include "cli.hpp"
#include "cursor_fixtures.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace tamsi {

namespace {

using namespace testing;

class DecodeCommand : public ::testing::Test {
protected:
    int run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "decode");
        std::istringstream in;
        m_out.str({});
        m_err.str({});
        return run_cli(arguments, in, m_out, m_err);
    }

    std::filesystem::path write_cursor(std::string const& name, Bytes const& bytes)
    {
        auto path = m_folder.path() / name;
        write_text_file(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    TempFolder m_folder;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

Bytes read_bytes(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes sample_cursor()
{
    EntrySpec spec;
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
    std::string output = m_out.str();
    ASSERT_TRUE(output.ends_with("\n"));
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
    rapidjson::Document json;
    // With a length, so RapidJSON's SSE2 scan does not read past the text's end in 16-byte steps.
    json.Parse(output.data(), output.size());
    ASSERT_FALSE(json.HasParseError());
    ASSERT_TRUE(json.IsObject());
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
    EXPECT_EQ(json["hotspot"][0].GetUint(), 5u);
    EXPECT_EQ(json["hotspot"][1].GetUint(), 7u);
}

TEST_F(DecodeCommand, OutWritesTheSamePngsIntoANewFolder)
{
    auto path = write_cursor("arrow.cur", sample_cursor());
    auto out = m_folder.path() / "images" / "arrow";
    ASSERT_EQ(run({ path.string(), "--out", out.string() }), 0) << m_err.str();
    std::string output = m_out.str();
    rapidjson::Document json;
    json.Parse(output.data(), output.size());
    ASSERT_TRUE(json.IsObject());
    EXPECT_EQ(read_bytes(out / "preview.png"), data_url_png(json["preview"].GetString()));
    EXPECT_EQ(read_bytes(out / "hover.png"), data_url_png(json["hover"].GetString()));
    // The option may come first too.
    ASSERT_EQ(run({ "--out", out.string(), path.string() }), 0) << m_err.str();
}

TEST_F(DecodeCommand, FailuresPrintTheErrorTextAndExitOne)
{
    auto missing = m_folder.path() / "missing.cur";
    EXPECT_EQ(run({ missing.string() }), 1);
    EXPECT_EQ(m_err.str(), "Could not read " + missing.string() + ": No such file or directory (os error 2)\n");
    EXPECT_EQ(m_out.str(), "");
    EntrySpec icon_entry;
    icon_entry.payload = dib32(32, 32, [](std::uint32_t, std::uint32_t) { return Rgba {}; });
    auto not_cursor = write_cursor("icon.ico", cursor_file({ icon_entry }, 1));
    EXPECT_EQ(run({ not_cursor.string(), "--out", (m_folder.path() / "never").string() }), 1);
    EXPECT_EQ(m_err.str(), "No supported cursor frame found\n");
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "never"));
}

TEST_F(DecodeCommand, WrongCommandLinesExitTwo)
{
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({ "a.cur", "b.cur" }), 2);
    EXPECT_EQ(run({ "a.cur", "--out" }), 2);
    EXPECT_TRUE(m_err.str().starts_with("tamsi-cursors-cli: ")) << m_err.str();
}

}
