// The native platform's OutputFolder, the same cases on every system: folders and files made by
// paths relative to a folder opened once.
#include "platform.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

namespace tamsi {

namespace {

// Views the characters of a literal without its terminating null and without copying them. The
// literals passed below outlive every call.
std::span<char const> text_bytes(std::string_view text)
{
    return std::span(text.data(), text.size());
}

}

class OutputFolderTest : public ::testing::Test {
protected:
    testing::TempFolder m_folder;
    Platform m_platform = native_platform();
};

TEST_F(OutputFolderTest, OnlyAnExistingFolderOpens)
{
    testing::write_text_file(m_folder.path() / "file", "x");
    EXPECT_FALSE(m_platform.files.open_output_folder(m_folder.path() / "missing"));
    // Existing is not enough: the path must name a folder, so a regular file is refused like a
    // missing path.
    EXPECT_FALSE(m_platform.files.open_output_folder(m_folder.path() / "file"));
    EXPECT_TRUE(m_platform.files.open_output_folder(m_folder.path()));
}

TEST_F(OutputFolderTest, MakesFoldersAndReplacesFilesInsideIt)
{
    auto opened = m_platform.files.open_output_folder(m_folder.path());
    ASSERT_TRUE(opened) << opened.error();
    // The first star takes the value out of the result, the second follows the pointer it holds,
    // so `out` is valid only while `opened` lives.
    OutputFolder const& out = **opened;

    ASSERT_TRUE(out.create_directory("arrow.cur"));
    EXPECT_TRUE(out.create_directory("arrow.cur")) << "an existing folder is no error";
    ASSERT_TRUE(out.write_file(std::filesystem::path("arrow.cur") / "preview.png", text_bytes("longer content")));
    // Five bytes go over fourteen: without truncation the file would read "shortr content".
    ASSERT_TRUE(out.write_file(std::filesystem::path("arrow.cur") / "preview.png", text_bytes("short")));
    EXPECT_EQ(testing::read_text_file(m_folder.path() / "arrow.cur" / "preview.png"), "short") << "a file written again is truncated";
    // An empty span is valid content and has to succeed like any other write.
    ASSERT_TRUE(out.write_file(std::filesystem::path("arrow.cur") / "empty.png", {}));
    EXPECT_EQ(testing::read_text_file(m_folder.path() / "arrow.cur" / "empty.png"), "");

    testing::write_text_file(m_folder.path() / "taken", "x");
    EXPECT_FALSE(out.create_directory("taken")) << "a file where the folder goes";
    // Only the last part of a path is created, so the missing parent makes both this call and the
    // write below fail.
    EXPECT_FALSE(out.create_directory(std::filesystem::path("missing") / "c")) << "a missing parent";
    EXPECT_FALSE(out.write_file(std::filesystem::path("missing") / "preview.png", text_bytes("x")));
    EXPECT_FALSE(out.write_file("arrow.cur", text_bytes("x"))) << "a folder where the file goes";
}

}
