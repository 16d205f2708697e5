// Installing an 8 MiB package through the dispatcher, from the JSON text of its arguments to the
// saved catalog, against `sha256sum` plus `unzip -tq` on the same package.
// Run: install_bench [--benchmark_filter=...]; for one install's peak resident size against the
// size of its JSON text: install_bench --write-arguments FILE, then install_bench --peak-memory FILE.
// install_bench --write-package FILE writes the package itself.
#include "catalog/roles.hpp"
#include "commands/commands.hpp"
#include "remote/package_builder.hpp"
#include "temp_folder.hpp"
#include "json_bytes.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace {

using namespace tamsi;

// Writes the low byte first, as the cursor, RIFF and bitmap headers need: 0x1234 becomes 34 12.
// Bits above the sixteenth are dropped.
void put16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, so the whole value is little-endian: 0x00010002 becomes 02 00 01 00.
void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A 64×64 32-bit cursor of noisy pixels, which Deflate cannot shrink much.
std::string noisy_cursor(std::mt19937& random)
{
    std::string out;
    // The six-byte directory header: a reserved zero, type 2 for a cursor, and one image.
    put16(out, 0);
    put16(out, 2);
    put16(out, 1);
    // Width and height are one byte each, here 64. The zeros after them are appended as
    // characters, since an empty-looking literal "\0" would add nothing.
    out += '\x40';
    out += '\x40';
    out += '\0';
    out += '\0';
    // In a cursor entry these two fields hold the hotspot, here x 3 and y 5.
    put16(out, 3);
    put16(out, 5);
    // Image size: a 40-byte bitmap header, 64 × 64 × 4 = 16384 bytes of pixels and a 512-byte
    // mask, 16936 in all. Change the dimensions and this sum must change too.
    put32(out, 40 + 16384 + 512);
    // The image starts right after the 6-byte header and the single 16-byte entry.
    put32(out, 22);
    put32(out, 40);
    put32(out, 64);
    // The bitmap height is doubled, because it counts the colour rows and the mask rows together.
    put32(out, 128);
    put16(out, 1);
    put16(out, 32);
    // Six zero fields, 24 bytes, complete the 40-byte header. The first of them, compression,
    // marks the pixels as uncompressed.
    for (int i = 0; i < 6; ++i)
        put32(out, 0);
    for (int i = 0; i < 4096; ++i) {
        // The top byte is alpha, so each pixel is opaque while its three colour bytes stay random.
        auto pixel = static_cast<std::uint32_t>(random()) | 0xFF000000u;
        put32(out, pixel);
    }
    // One mask bit per pixel makes 8 bytes a row, already a multiple of four, and 64 rows make
    // 512. Zero bits leave the pixels visible.
    out.append(512, '\0');
    return out;
}

// An animated cursor: RIFF "ACON" with an "anih" header and one "icon" chunk per frame.
std::string animated_cursor(std::mt19937& random, unsigned frames)
{
    std::string list = "fram";
    for (unsigned i = 0; i < frames; ++i) {
        std::string icon = noisy_cursor(random);
        list += "icon";
        // Each icon is 22 + 16936 = 16958 bytes. RIFF chunks of odd length need a padding byte,
        // and this even length does not.
        put32(list, static_cast<std::uint32_t>(icon.size()));
        list += icon;
    }
    std::string body = "ACON";
    body += "anih";
    put32(body, 36);
    // Nine 32-bit fields fill the 36 bytes. Frames and steps are equal, so each frame shows once
    // per cycle; the rate of 3 is in sixtieths of a second, and flag 1 says the frames are icon or
    // cursor data.
    for (std::uint32_t value : { 36u, frames, frames, 0u, 0u, 0u, 0u, 3u, 1u })
        put32(body, value);
    body += "LIST";
    put32(body, static_cast<std::uint32_t>(list.size()));
    body += list;
    std::string file = "RIFF";
    // The RIFF size leaves out its own 8-byte header. With 34 frames the body is 576,904 bytes and
    // the file 576,912.
    put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

struct PackageFixture {
    // Declared first because package_path is built from it, and so destroyed last.
    testing::TempFolder folder;
    std::filesystem::path package_path = folder.path() / "package.zip";
    std::string arguments;
    std::size_t package_size = 0;

    PackageFixture()
    {
        std::mt19937 random(5);
        auto source = folder.path() / "source";
        std::filesystem::create_directories(source);
        // 17 roles of 34 frames each, about 470 KB compressed, make a package just under 8 MiB.
        for (auto const& role : role_table) {
            // One generator runs through all roles, so their pixels differ. The temporary stream
            // closes with the statement, before find_role_files looks at the folder.
            std::ofstream(source / (std::string(role.key) + ".ani"), std::ios::binary) << animated_cursor(random, 34);
        }
        testing::TestPlatform platform(folder.path() / "unused");
        PackageSource package_source { "bench-pack", "Bench Pack", "Bench", "", std::nullopt, *find_role_files(platform, source) };
        auto built = build_cursor_package(platform, package_source);
        if (!built) {
            std::fprintf(stderr, "%s\n", built.error().c_str());
            std::exit(1);
        }
        package_size = built->bytes.size();
        std::ofstream(package_path, std::ios::binary).write(reinterpret_cast<char const*>(built->bytes.data()), static_cast<std::streamsize>(package_size));
        // Size and hashes come from the build result, so they agree with the bytes sent beside
        // them.
        arguments = R"({"packId":"bench-pack","expectedBytes":)" + std::to_string(package_size) + R"(,"packageSha256":")" + built->package_sha256
            + R"(","manifestHash":")" + built->manifest.manifest_hash + R"(","fingerprint":")" + built->manifest.fingerprint + R"(","packageBytes":)" + testing::json_byte_array(built->bytes) + "}";
    }
};

// Built on first use, so the --peak-memory mode, which does not call it, never pays for building
// the package.
PackageFixture& fixture()
{
    static PackageFixture instance;
    return instance;
}

// The cost of durability: the same install with the folder entries not flushed (argument 1, as
// installs were before they flushed them), or with nothing flushed at all (argument 2).
class LessDurablePlatform : public testing::TestPlatform {
public:
    LessDurablePlatform(std::filesystem::path app_data, int level)
        : TestPlatform(std::move(app_data))
        , m_level(level)
    {
    }
    Result<void> sync_directory(std::filesystem::path const& folder) const override
    {
        // Reports success without flushing, so the caller carries on as it would after a real
        // flush.
        return m_level == 0 ? TestPlatform::sync_directory(folder) : Result<void> {};
    }
    Result<void> write_file_in_folder(std::filesystem::path const& folder, std::string const& name, std::span<char const> bytes) const override
    {
        if (m_level < 2)
            return TestPlatform::write_file_in_folder(folder, name, bytes);
        // Closing the stream hands the data to the operating system, with no request to force it
        // to disk.
        std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return {};
    }
    Result<void> write_file_durably(std::filesystem::path const& path, std::span<char const> bytes) const override
    {
        if (m_level < 2)
            return TestPlatform::write_file_durably(path, bytes);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return {};
    }

private:
    int m_level;
};

void install_through_dispatcher(benchmark::State& state)
{
    auto& package = fixture();
    LessDurablePlatform platform(package.folder.path() / "app", static_cast<int>(state.range(0)));
    auto scheme = make_native_cursor_scheme(platform);
    Context context { platform, *scheme };
    // Each iteration installs the same package into the same app folder, which the three levels
    // share too. Only the very first install starts with that folder untouched.
    for (auto _ : state) {
        auto reply = dispatch_command(context, "install_remote_cursor_pack", package.arguments);
        if (!reply)
            state.SkipWithError(reply.error().c_str());
    }
    state.counters["package_MiB"] = static_cast<double>(package.package_size) / 1048576.0;
    state.counters["json_MiB"] = static_cast<double>(package.arguments.size()) / 1048576.0;
}
BENCHMARK(install_through_dispatcher)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void sha256sum_and_unzip_test(benchmark::State& state)
{
    std::string path = fixture().package_path.string();
    // The && makes the command fail when either tool does. unzip -tq checks the entries without
    // writing them out.
    std::string command = "sha256sum '" + path + "' > /dev/null && unzip -tq '" + path + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sha256sum or unzip failed");
    }
}
BENCHMARK(sha256sum_and_unzip_test)->Unit(benchmark::kMillisecond)->UseRealTime();

int write_arguments(char const* path)
{
    auto& package = fixture();
    std::ofstream(path, std::ios::binary) << package.arguments;
    return 0;
}

// Run in a fresh process, so that only the JSON text and the install itself count.
int peak_memory(char const* path)
{
    std::string arguments;
    {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        arguments.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(arguments.data(), static_cast<std::streamsize>(arguments.size()));
    }
    testing::TempFolder folder;
    testing::TestPlatform platform(folder.path() / "app");
    auto scheme = make_native_cursor_scheme(platform);
    Context context { platform, *scheme };
    rusage before {};
    // Taken after the text is read and the platform set up, so the rise to the second reading
    // belongs to the install. The printed ratio still uses the whole process's peak.
    getrusage(RUSAGE_SELF, &before);
    auto reply = dispatch_command(context, "install_remote_cursor_pack", arguments);
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    if (!reply) {
        std::fprintf(stderr, "%s\n", reply.error().c_str());
        return 1;
    }
    double text_mib = static_cast<double>(arguments.size()) / 1048576.0;
    std::printf("json text %.1f MiB; peak RSS with the text read %.1f MiB, after the install %.1f MiB (%.2fx the text)\n", text_mib,
        static_cast<double>(before.ru_maxrss) / 1024.0, static_cast<double>(after.ru_maxrss) / 1024.0,
        static_cast<double>(after.ru_maxrss) / 1024.0 / text_mib);
    return 0;
}

}

int main(int argc, char** argv)
{
    // The file and memory modes are handled before the benchmark library sees the arguments, and
    // each returns without running a benchmark.
    if (argc == 3 && std::strcmp(argv[1], "--write-arguments") == 0)
        return write_arguments(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--write-package") == 0) {
        std::filesystem::copy_file(fixture().package_path, argv[2], std::filesystem::copy_options::overwrite_existing);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peak_memory(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
