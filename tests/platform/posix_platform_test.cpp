/*
 * Runs the native platform of a POSIX system against the real file system, shell and processes:
 * file operations, starting and running programs, bounded reads, mappings, writes within a folder
 * and locks. The tests share a fixture that holds a temporary folder and a platform, and reach the
 * system through that platform's parts. Operations give back a value or an error text, so failures
 * are checked by their exact wording. Several tests rely on Linux's /proc and /dev files, and
 * those that start programs use time limits chosen to tell a prompt return from a wait.
 */
#include "../scheme/pack_fixture.hpp"
#include "scheme/registry_scheme.hpp"
#include "platform.hpp"
#include "scheme/apply.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace tamsi {

namespace {

// The started program runs on its own; give it a few seconds to leave its file.
bool wait_for_file(std::filesystem::path const& path)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Only existence is checked, so the program must make the file appear with its full content,
    // for example by renaming it into place.
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}

class PosixPlatform : public ::testing::Test {
protected:
    testing::TempFolder m_folder;
    Platform m_platform = native_platform();
};

TEST_F(PosixPlatform, CanonicalPathsFollowLinksAndDots)
{
    testing::write_text_file(m_folder.path() / "real" / "arrow.cur", "cursor");
    std::filesystem::create_directory_symlink(m_folder.path() / "real", m_folder.path() / "link");
    // The expected path is canonicalized as well, because the temporary folder may itself be
    // reached through a link.
    auto real = std::filesystem::canonical(m_folder.path() / "real");

    // After "link", ".." leads to the parent of "real", which is the temporary folder, so the
    // second "link" is found there.
    auto file = m_platform.files.canonical_path(m_folder.path() / "link" / "." / ".." / "link" / "arrow.cur");
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->path, real / "arrow.cur");
    EXPECT_EQ(file->kind, FileKind::RegularFile);
    auto folder = m_platform.files.canonical_path(m_folder.path() / "link");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path, real);
    EXPECT_EQ(folder->kind, FileKind::Directory);
    // A device has a canonical path too; it is reported as neither file nor folder instead of as
    // an error.
    EXPECT_EQ(m_platform.files.canonical_path("/dev/null")->kind, FileKind::Other);
    EXPECT_EQ(m_platform.files.canonical_path(m_folder.path() / "missing").error(), "No such file or directory (os error 2)");
}

TEST_F(PosixPlatform, ReadErrorsNameThePath)
{
    auto path = m_folder.path() / "arrow.cur";
    testing::write_text_file(path, "cursor");
    // The content is exactly 6 bytes long, so a file as large as the limit is still read.
    EXPECT_EQ(read_file_naming_path(m_platform.files, path, 6), "cursor");
    auto missing = read_file_naming_path(m_platform.files, m_folder.path() / "gone.ani", 6);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Could not read " + (m_folder.path() / "gone.ani").string() + ": No such file or directory (os error 2)");
}

TEST_F(PosixPlatform, FileSystemOperations)
{
    auto const& root = m_folder.path();
    ASSERT_TRUE(m_platform.files.create_directories(root / "a" / "b"));
    EXPECT_TRUE(m_platform.files.create_directories(root / "a" / "b")) << "an existing folder is no error";
    EXPECT_TRUE(m_platform.files.create_directory(root / "a" / "c"));
    // Unlike create_directories, this makes the last folder only and fails when its parent is
    // absent.
    EXPECT_EQ(m_platform.files.create_directory(root / "missing" / "c").error(), "No such file or directory (os error 2)");
    testing::write_text_file(root / "a" / "arrow.cur", "cursor");
    std::filesystem::create_directory_symlink(root / "a" / "b", root / "a" / "link");

    EXPECT_EQ(m_platform.files.file_kind(root / "a" / "arrow.cur", LinkHandling::Follow), FileKind::RegularFile);
    EXPECT_EQ(m_platform.files.file_kind(root / "a" / "link", LinkHandling::Follow), FileKind::Directory);
    EXPECT_EQ(m_platform.files.file_kind(root / "a" / "link", LinkHandling::DoNotFollow), FileKind::Link);
    // An absent path gives no kind at all, which differs from an existing entry of kind Other.
    EXPECT_EQ(m_platform.files.file_kind(root / "gone", LinkHandling::Follow), std::nullopt);

    auto listed = m_platform.files.list_directory(root / "a");
    ASSERT_TRUE(listed) << listed.error();
    // Directory entries come in no fixed order. They are full paths, and the link is listed as
    // itself without its target's content.
    std::sort(listed->begin(), listed->end());
    EXPECT_EQ(*listed, (std::vector { root / "a" / "arrow.cur", root / "a" / "b", root / "a" / "c", root / "a" / "link" }));
    EXPECT_EQ(m_platform.files.list_directory(root / "gone").error(), "No such file or directory (os error 2)");

    ASSERT_TRUE(m_platform.files.copy_file(root / "a" / "arrow.cur", root / "a" / "b" / "copy.cur", 1 << 20));
    testing::write_text_file(root / "a" / "other.cur", "other");
    ASSERT_TRUE(m_platform.files.copy_file(root / "a" / "other.cur", root / "a" / "b" / "copy.cur", 1 << 20)) << "a copy replaces a file";
    EXPECT_EQ(testing::read_text_file(root / "a" / "b" / "copy.cur"), "other");
    // The whole folder moves with its content, which leaves "a/link" pointing at a path that no
    // longer exists.
    ASSERT_TRUE(m_platform.files.rename(root / "a" / "b", root / "moved"));
    EXPECT_EQ(testing::read_text_file(root / "moved" / "copy.cur"), "other");
    EXPECT_EQ(m_platform.files.rename(root / "gone", root / "moved2").error(), "No such file or directory (os error 2)");

    // Removing through a link removes the link, never what it points to.
    std::filesystem::create_directory_symlink(root / "moved", root / "to-moved");
    EXPECT_TRUE(m_platform.files.remove_all(root / "to-moved"));
    EXPECT_TRUE(std::filesystem::exists(root / "moved" / "copy.cur"));
    EXPECT_TRUE(m_platform.files.remove_file(root / "a" / "other.cur"));
    EXPECT_FALSE(std::filesystem::exists(root / "a" / "other.cur"));
    EXPECT_TRUE(m_platform.files.remove_file(root / "a" / "other.cur")) << "removing nothing is no error";
    EXPECT_FALSE(m_platform.files.remove_file(root / "moved")) << "a folder with files in it is no file";
    EXPECT_TRUE(m_platform.files.remove_all(root / "moved"));
    EXPECT_FALSE(std::filesystem::exists(root / "moved"));
    EXPECT_TRUE(m_platform.files.remove_all(root / "moved")) << "removing nothing is no error";
}

TEST_F(PosixPlatform, TheWindowsRegistryToolIsUnavailable)
{
    std::string const arguments[] = { "export", "HKCU\\Control Panel\\Cursors", "backup.reg", "/y" };
    EXPECT_EQ(m_platform.registry.run_registry_tool(arguments, std::chrono::seconds(1)).error(), "applying cursor schemes is not available on this system yet");
    EXPECT_EQ(m_platform.desktop.reload_cursors().error(), "applying cursor schemes is not available on this system yet");

    // A sound pack passes every test and stops where the system would change, leaving nothing.
    auto app = m_folder.path() / "app";
    testing::TestPlatform platform { app };
    auto pack = testing::write_pack(app / "cursor-imports", "neon", "neon", testing::role_keys(true));
    // apply_cursor_pack is given just the id "neon", so the catalog that holds the pack has to be
    // saved first.
    ASSERT_TRUE(save_imported_catalog(platform, LocalCatalog { { pack } }));
    EXPECT_EQ(apply_cursor_pack(platform, RegistryCursorScheme { platform, platform, platform }, "neon").error(), "Could not start Windows Registry tool: applying cursor schemes is not available on this system yet");
    // Looks directly in the app folder for a .reg file left over from the failed export;
    // subfolders are not searched.
    for (auto const& entry : std::filesystem::directory_iterator(app))
        EXPECT_FALSE(entry.path().extension() == ".reg") << entry.path();
}

TEST_F(PosixPlatform, StartsAProgramWithEachArgumentSeparate)
{
    auto out = m_folder.path() / "arguments";
    // With sh -c, the argument after the script becomes $0, here the output path, and the rest
    // become "$@", which printf writes one per line. The script writes to a .partial file and
    // renames it, so wait_for_file cannot see a half-written result.
    std::string const arguments[] = {
        "-c",
        "printf '%s\\n' \"$@\" > \"$0.partial\" && mv \"$0.partial\" \"$0\"",
        out.string(),
        "two words",
        "quote \" and 'single'",
        "$(touch injected) `touch injected` ; touch injected",
        "https://www.deviantart.com/k\xC3\xBCnstler",
        "",
    };
    ASSERT_TRUE(m_platform.programs.start_program("sh", arguments));
    ASSERT_TRUE(wait_for_file(out));
    // The empty last argument must arrive as well: it accounts for the second line break at the
    // end.
    EXPECT_EQ(testing::read_text_file(out),
        "two words\nquote \" and 'single'\n$(touch injected) `touch injected` ; touch injected\nhttps://www.deviantart.com/k\xC3\xBCnstler\n\n");
    // The touch commands use a relative name, so a shell that ran them would leave the file in its
    // working folder. Both the test's working folder and the temporary folder are checked.
    EXPECT_FALSE(std::filesystem::exists("injected"));
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "injected"));
}

TEST_F(PosixPlatform, StartFailuresAreTheSystemsText)
{
    // A program that cannot be started is reported to the caller, although a started one runs on
    // its own.
    EXPECT_EQ(m_platform.programs.start_program(m_folder.path() / "missing-program", {}).error(), "No such file or directory (os error 2)");
    testing::write_text_file(m_folder.path() / "not-executable", "#!/bin/sh\n");
    // Removes every execute bit. Linux then refuses to execute the file even for root, so the
    // result does not depend on the user running the test.
    std::filesystem::permissions(m_folder.path() / "not-executable", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(m_platform.programs.start_program(m_folder.path() / "not-executable", {}).error(), "Permission denied (os error 13)");
}

// A watched start answers the status of a program that ends within the watch, and leaves one that
// goes on running without waiting for it.
TEST_F(PosixPlatform, AWatchedStartAnswersTheStatusOfAProgramThatEndsInTime)
{
    using namespace std::chrono_literals;
    struct Case {
        std::string script;
        // Empty when the program was still running as the watch ended.
        std::optional<std::uint32_t> status;
    };
    // A program ended by a signal answers 128 plus the signal's number, as shells do: SIGTERM is
    // 15, so the third case gives 143.
    std::vector<Case> const cases {
        { "exit 0", 0u },
        { "exit 3", 3u },
        { "kill -TERM $$", 128u + SIGTERM },
        { "sleep 3", std::nullopt },
    };
    for (auto const& test : cases) {
        std::string const arguments[] = { "-c", test.script };
        auto const start = std::chrono::steady_clock::now();
        auto status = m_platform.programs.start_program_watched("sh", arguments, 500ms);
        auto const took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(status) << test.script << ": " << status.error();
        EXPECT_EQ(*status, test.status) << test.script;
        // The limit lies between the 500 ms watch and the 3 s sleep, so a start that waited for
        // the sleeping program to end would fail here.
        EXPECT_LT(took, 2s) << test.script;
    }
    EXPECT_EQ(m_platform.programs.start_program_watched(m_folder.path() / "missing-program", {}, 500ms).error(), "No such file or directory (os error 2)");
}

TEST_F(PosixPlatform, RunsAProgramAndCapturesWhatItWrites)
{
    // The "sh" after the script fills $0 and is not printed, so "$@" begins with "two words".
    std::string const arguments[] = { "-c", "printf '%s|' \"$@\"; echo oops >&2; exit 4", "sh", "two words", "$(touch injected)" };
    auto run = m_platform.programs.run_program("/bin/sh", arguments, std::chrono::seconds(10));
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->end, ToolRun::End::Exited);
    EXPECT_EQ(run->exit_code, 4u);
    EXPECT_EQ(run->standard_output, "two words|$(touch injected)|");
    EXPECT_EQ(run->standard_error, "oops\n");
    EXPECT_FALSE(std::filesystem::exists("injected"));

    // More output than a pipe holds, while the program waits for nothing.
    std::string const loud[] = { "-c", "head -c 300000 /dev/zero" };
    // A Linux pipe holds 64 KiB by default, so the output must be drained while the program runs.
    // Waiting for the exit first would leave the program stuck in its write until the time limit.
    EXPECT_EQ(m_platform.programs.run_program("/bin/sh", loud, std::chrono::seconds(10))->standard_output.size(), 300000u);

    // A background process that keeps the pipes open does not hold the run up.
    std::string const daemon[] = { "-c", "sleep 20 & echo started" };
    // The sleep inherits the shell's output pipes, so they reach their end only after 20 s. The
    // run has to finish on the shell's exit, not on the end of the pipes.
    auto began = std::chrono::steady_clock::now();
    auto with_daemon = m_platform.programs.run_program("/bin/sh", daemon, std::chrono::seconds(15));
    ASSERT_TRUE(with_daemon);
    EXPECT_EQ(with_daemon->end, ToolRun::End::Exited);
    EXPECT_EQ(with_daemon->standard_output, "started\n");
    // Ten seconds is below both the 15 s limit and the 20 s sleep, so waiting for either one fails
    // the test.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));

    std::string const slow[] = { "-c", "sleep 20" };
    auto started = std::chrono::steady_clock::now();
    auto timed_out = m_platform.programs.run_program("/bin/sh", slow, std::chrono::milliseconds(200));
    ASSERT_TRUE(timed_out);
    EXPECT_EQ(timed_out->end, ToolRun::End::TimedOut);
    // The sleep would last 20 s, so returning within 10 s shows that the 200 ms limit took effect.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "the program was not ended";

    EXPECT_EQ(m_platform.programs.run_program(m_folder.path() / "missing-program", {}, std::chrono::seconds(1)).error(), "No such file or directory (os error 2)");
}

// A program that writes without end, on either output, is ended once it passes the bound, well
// before its time is up, and what it wrote is kept up to the bound; one that writes exactly the
// bound and ends is an ordinary run.
TEST_F(PosixPlatform, ARunReadsAtMostTheBoundOfEachOutput)
{
    struct Case {
        char const* script;
        ToolRun::End end;
        std::uint32_t exit_code;
        std::size_t output_bytes;
        std::size_t error_bytes;
    };
    auto const bound = std::to_string(MAX_PROGRAM_OUTPUT_BYTES);
    // Writes the bound to each output in turn. The total is twice the bound, yet the run is
    // ordinary because each output is counted separately.
    std::string const exact = "head -c " + bound + " /dev/zero; head -c " + bound + " /dev/zero >&2";
    // 137 is 128 plus 9, the number of SIGKILL. With exec, yes takes over the shell's process, so
    // the process that was started is the one that writes. The last case points into the string
    // "exact", which must outlive this array.
    Case const cases[] = {
        { "exec yes endless", ToolRun::End::TooMuchOutput, 137, MAX_PROGRAM_OUTPUT_BYTES, 0 },
        { "exec yes endless >&2", ToolRun::End::TooMuchOutput, 137, 0, MAX_PROGRAM_OUTPUT_BYTES },
        { exact.c_str(), ToolRun::End::Exited, 0, MAX_PROGRAM_OUTPUT_BYTES, MAX_PROGRAM_OUTPUT_BYTES },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.script);
        std::string const arguments[] = { "-c", test.script };
        auto started = std::chrono::steady_clock::now();
        auto run = m_platform.programs.run_program("/bin/sh", arguments, std::chrono::seconds(30));
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(run->end, test.end);
        EXPECT_EQ(run->exit_code, test.exit_code);
        EXPECT_EQ(run->standard_output.size(), test.output_bytes);
        EXPECT_EQ(run->standard_error.size(), test.error_bytes);
        // The run is allowed 30 s, so ending within 10 s shows that the output bound stopped it
        // and not the clock.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "the program was not ended";
    }
}

TEST_F(PosixPlatform, DesktopServices)
{
    EXPECT_EQ(m_platform.desktop.shell_opener(), "xdg-open");
    EXPECT_EQ(m_platform.desktop.register_url_scheme("tamsicursors").error(), "registering the tamsicursors link scheme is not available on this system yet");
    ::setenv("TAMSI_TEST_VARIABLE", "C:\\Windows", 1);
    EXPECT_EQ(m_platform.desktop.environment_variable("TAMSI_TEST_VARIABLE"), "C:\\Windows");
    ::unsetenv("TAMSI_TEST_VARIABLE");
    // An unset variable gives no value, so callers can tell it from one set to an empty text.
    EXPECT_EQ(m_platform.desktop.environment_variable("TAMSI_TEST_VARIABLE"), std::nullopt);
}

}

namespace tamsi {

// Only regular files are read: a pipe would block forever and a device never end.
TEST_F(PosixPlatform, ReadsOnlyRegularFiles)
{
    // Nothing opens this pipe for writing, so an ordinary blocking open for reading would already
    // hang, before the first read.
    auto fifo = m_folder.path() / "user-cursors.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(m_platform.files.read_file(fifo, 1 << 20).error(), os_error_text(EINVAL));
    auto zero = m_folder.path() / "zero";
    // The link itself is followed; what counts is that its target is a device.
    std::filesystem::create_symlink("/dev/zero", zero);
    EXPECT_EQ(m_platform.files.read_file(zero, 1 << 20).error(), os_error_text(EINVAL));
    // A folder gets an error of its own, not the EINVAL of pipes and devices.
    EXPECT_EQ(m_platform.files.read_file(m_folder.path(), 1 << 20).error(), os_error_text(EISDIR));
}

// A file is read only up to the limit its reader states: one larger on the disk is refused from its
// size, before a byte is read or mapped (an 8 GiB sparse file costs nothing), and one that holds
// more than its size said (as the kernel's own files do, listed with size 0) is cut off at the limit.
TEST_F(PosixPlatform, ReadsNoFileLargerThanItsLimit)
{
    auto sparse = m_folder.path() / "huge.tar";
    { std::ofstream(sparse).put('x'); }
    // Grows the one-byte file to 8 GiB by moving its end, which leaves a hole that takes no disk
    // space. The stream above is a temporary in its own block, so the file is already closed.
    std::filesystem::resize_file(sparse, 8ull << 30);
    auto exact = m_folder.path() / "exact.theme";
    testing::write_text_file(exact, "0123456789");
    struct Case {
        char const* label;
        std::filesystem::path path;
        std::uint64_t limit;
        // Empty when the read must fail with EFBIG.
        std::optional<std::string> content;
    };
    // The ten-byte file marks the edge: a limit of 10 admits it and 9 refuses it. The /proc file
    // is listed with size 0, so a check of the size alone would let it pass.
    Case const cases[] = {
        { "sparse, far past the limit", sparse, 16u << 20, std::nullopt },
        { "exactly the limit", exact, 10, "0123456789" },
        { "one byte past the limit", exact, 9, std::nullopt },
        { "holds more than its listed size", "/proc/self/status", 64, std::nullopt },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.label);
        auto read = m_platform.files.read_file(test.path, test.limit);
        auto mapped = m_platform.files.map_file(test.path, test.limit);
        if (test.content) {
            EXPECT_EQ(read, *test.content);
            ASSERT_TRUE(mapped);
            EXPECT_EQ(mapped->bytes, *test.content);
            continue;
        }
        EXPECT_EQ(read.error(), os_error_text(EFBIG));
        // A mapping is as long as the size the system lists, so a file listed as empty maps empty.
        if (std::filesystem::file_size(test.path) > test.limit) {
            // Skipped for the /proc file: its listed size 0 is not above 64, so EFBIG is not
            // expected of its mapping.
            EXPECT_EQ(mapped.error(), os_error_text(EFBIG));
        }
    }
    // The kernel's file, read with room enough, comes back whole.
    auto status = m_platform.files.read_file("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status);
    // This field comes well after the first 64 bytes, so finding it shows that the read went on
    // past the listed size of 0.
    EXPECT_NE(status->find("VmPeak"), std::string::npos);
}

namespace {

// How much of the mapping that begins at `data` is in this process's memory, in KiB, by
// /proc/self/smaps; -1 when there is no such mapping.
long resident_kib(void const* data)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool found = false;
    // A header line begins each mapping and its fields follow, so "found" holds from the matching
    // header until the next one. The first Rss line in that stretch belongs to the mapping.
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0;
        // A header reads "start-end perms ...", with hexadecimal addresses. A field name such as
        // "Anonymous:" also begins with a hex digit, and sscanf reports 1 even when the dash does
        // not match, so the dash must also come before the first space.
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-", &start) == 1 && line.find(' ') > line.find('-'))
            found = start == reinterpret_cast<std::uintptr_t>(data);
        else if (found && line.rfind("Rss:", 0) == 0)
            return std::stol(line.substr(4));
    }
    return -1;
}

}

// A mapped file gives back the pages of a stretch, and reads the same afterwards.
TEST_F(PosixPlatform, MappedFilesGiveTheirPagesBackAndReadTheSame)
{
    constexpr std::size_t SIZE = 4 << 20;
    std::string content(SIZE, '\0');
    // The second term shifts the pattern from page to page, so that neighbouring 4096-byte pages
    // differ. Byte 0 is 0 and byte 4096 is 1, since 4096 * 7 is a multiple of 256. A page put back
    // in the wrong place would thus show up.
    for (std::size_t i = 0; i < SIZE; ++i)
        content[i] = static_cast<char>(i * 7 + i / 4096);
    auto path = m_folder.path() / "user-cursors.json";
    ASSERT_TRUE(m_platform.files.write_file_durably(path, content));
    auto mapped = m_platform.files.map_file(path, SIZE);
    ASSERT_TRUE(mapped);
    ASSERT_NE(mapped->release, nullptr);
    // All 4096 KiB are expected in memory before the test has read a byte of the mapping, so
    // map_file itself must have brought them in.
    EXPECT_EQ(resident_kib(mapped->bytes.data()), static_cast<long>(SIZE / 1024));

    // The first half's pages go; the second half's stay.
    mapped->release(mapped->bytes.substr(0, SIZE / 2));
    // 2 MiB of the 4 MiB were released, which leaves 2048 KiB.
    EXPECT_EQ(resident_kib(mapped->bytes.data()), static_cast<long>(SIZE / 2 / 1024));
    // This stretch includes the half already released; giving pages back twice must do no harm.
    mapped->release(mapped->bytes);
    EXPECT_EQ(resident_kib(mapped->bytes.data()), 0);
    // Comparing touches each page, which brings the content back from the file. EXPECT_TRUE is
    // used with == so that a failure does not print two 4 MiB strings.
    EXPECT_TRUE(mapped->bytes == content);
}

// A copy that a full disk cuts short says so, as the system reports it.
TEST_F(PosixPlatform, ShortCopyReportsAFullDisk)
{
    testing::write_text_file(m_folder.path() / "arrow.cur", std::string(100000, 'c'));
    // /dev/full opens like an ordinary file, but each write to it fails with ENOSPC, error 28, so
    // no disk has to be filled.
    auto copied = m_platform.files.copy_file(m_folder.path() / "arrow.cur", "/dev/full", 1 << 20);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "No space left on device (os error 28)");
}

// Writes inside a folder follow no link: neither the folder nor the file may be one.
TEST_F(PosixPlatform, WritesInAFolderFollowNoLinks)
{
    auto outside = m_folder.path() / "outside";
    std::filesystem::create_directories(outside);
    // The link leads to a folder that exists and can be written to, so the refusal comes from the
    // link and not from a missing target.
    std::filesystem::create_directory_symlink(outside, m_folder.path() / "staging");
    std::string const bytes = "cursor";
    EXPECT_EQ(m_platform.files.write_file_in_folder(m_folder.path() / "staging", "arrow.cur", bytes).error(), os_error_text(ENOTDIR));

    std::filesystem::create_directories(m_folder.path() / "real");
    // The target does not exist, so an open that followed the link and created the file would
    // leave target.cur in "outside".
    std::filesystem::create_symlink(outside / "target.cur", m_folder.path() / "real" / "arrow.cur");
    EXPECT_EQ(m_platform.files.write_file_in_folder(m_folder.path() / "real", "arrow.cur", bytes).error(), os_error_text(ELOOP));
    // Covers both refusals above: neither may have written anything through its link.
    EXPECT_TRUE(std::filesystem::is_empty(outside));

    // The same folder accepts a plain new name, so the refusal before it was due to the link at
    // arrow.cur.
    ASSERT_TRUE(m_platform.files.write_file_in_folder(m_folder.path() / "real", "busy.ani", bytes));
    EXPECT_EQ(testing::read_text_file(m_folder.path() / "real" / "busy.ani"), bytes);
}

// The lock belongs to one open file: a second lock, even in the same process, is refused until the
// first is released.
TEST_F(PosixPlatform, FileLockIsExclusive)
{
    auto path = m_folder.path() / "library.lock";
    auto first = m_platform.files.try_lock_file(path);
    // The result has two layers: the outer one tells whether the attempt worked, and the inner
    // pointer is null when the lock is already held. Both must be checked.
    ASSERT_TRUE(first && *first);
    // The holder's process id is written into the lock file as plain text.
    EXPECT_EQ(testing::read_text_file(path), std::to_string(::getpid()));
    auto second = m_platform.files.try_lock_file(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, nullptr);
    // Destroying the lock object is what releases the lock, so "first" has to stay alive for as
    // long as the lock is needed.
    first->reset();
    auto third = m_platform.files.try_lock_file(path);
    ASSERT_TRUE(third);
    EXPECT_NE(*third, nullptr);
}

}
