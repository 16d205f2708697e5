// Listing through the dispatcher against the record reader and writer and jq on the same catalog
// file, and decoding the arguments of an 8 MiB package. Run: catalog_bench [--benchmark_filter=...]
#include "catalog/catalog.hpp"
#include "catalog/roles.hpp"
#include "commands/commands.hpp"
#include "temp_folder.hpp"
#include "json_bytes.hpp"
#include "util/base64.hpp"
#include "util/digest.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>

namespace {

using namespace tamsi;

std::string data_url(std::mt19937& random)
{
    // 1.5 to 3 KB of PNG bytes give 2 to 4 KB of Base64.
    std::vector<unsigned char> bytes(1536 + random() % 1536);
    // Each byte keeps the low eight bits of one draw, so the content is noise behind a PNG label.
    // 1536 bytes encode to 2048 characters and 3071 to 4096.
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(random());
    return "data:image/png;base64," + base64_encode(bytes);
}

// A catalog of 1,000 packs with 17 roles each, written as the program writes it.
struct CatalogFixture {
    // file is initialised from folder, so folder has to stay declared before it.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "tamsi-catalog-bench";
    std::filesystem::path file = folder / "user-cursors.json";
    // Length of the catalog text in bytes. The benchmarks multiply it by their iteration count, so
    // their throughput figures share one base.
    std::size_t size = 0;

    CatalogFixture()
    {
        // A fixed seed gives the same catalog in each run, which keeps timings comparable.
        std::mt19937 random(7);
        LocalCatalog catalog;
        for (int i = 0; i < 1000; ++i) {
            LocalPack pack;
            pack.id = "pack-" + std::to_string(i);
            pack.name = "Pack number " + std::to_string(i);
            pack.folder = pack.id;
            pack.author = "Author " + std::to_string(i % 37);
            pack.author_url = "https://example.org/author/" + std::to_string(i % 37);
            pack.license = "CC BY 4.0";
            // The fingerprint is the SHA-256 of the pack's id, which gives each pack a different
            // value of the usual 64 hex digits without any cursor files.
            pack.fingerprint = hex_digest(sha256(std::span<unsigned char const>(reinterpret_cast<unsigned char const*>(pack.id.data()), pack.id.size())));
            pack.user = true;
            for (auto const& role : role_table) {
                LocalRole local;
                local.file = std::string(role.key) + ".cur";
                // Preview and hover are drawn separately, so 1,000 packs of 17 roles hold 34,000
                // different strings. At about 3 KB each that is roughly 100 MB of text.
                local.preview = data_url(random);
                local.hover = data_url(random);
                local.hotspot = { static_cast<std::uint16_t>(random() % 32), static_cast<std::uint16_t>(random() % 32) };
                pack.roles.emplace(std::string(role.key), std::move(local));
            }
            // This has to follow the role loop: at() throws when the pack has no "arrow" role.
            pack.preview = pack.roles.at("arrow").preview;
            catalog.packs.push_back(std::move(pack));
        }
        std::filesystem::create_directories(folder);
        std::string text = write_local_catalog(catalog, JsonStyle::Pretty);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before a benchmark opens it.
        std::ofstream(file, std::ios::binary) << text;
        size = text.size();
    }
    ~CatalogFixture() { std::filesystem::remove_all(folder); }
};

// The catalog is built on the first call and shared by the benchmarks after that. The library may
// call a benchmark function several times while it settles on an iteration count, and the static
// keeps those calls from building it again. Its destructor removes the folder at normal exit.
CatalogFixture& catalog_fixture()
{
    static CatalogFixture fixture;
    return fixture;
}

void list_cursor_packs(benchmark::State& state)
{
    auto& fixture = catalog_fixture();
    testing::TestPlatform platform(fixture.folder);
    auto scheme = make_native_cursor_scheme(platform);
    Context context { platform, *scheme };
    // Only the loop is timed, so building the fixture, the platform and the scheme above does not
    // count.
    for (auto _ : state) {
        auto reply = dispatch_command(context, "list_cursor_packs", "{}");
        if (!reply)
            state.SkipWithError(reply.error().c_str());
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.size));
    state.counters["catalog_MB"] = static_cast<double>(fixture.size) / 1e6;
}
BENCHMARK(list_cursor_packs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reply through the records (read every string into a LocalCatalog, write it again), as
// the listing made it before it checked the text in place: the peer of list_cursor_packs.
void list_through_records(benchmark::State& state)
{
    auto& fixture = catalog_fixture();
    testing::TestPlatform platform(fixture.folder);
    for (auto _ : state) {
        auto catalog = read_imported_catalog(platform);
        if (!catalog)
            state.SkipWithError(catalog.error().c_str());
        auto reply = write_local_catalog(*catalog, JsonStyle::Compact);
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.size));
}
BENCHMARK(list_through_records)->Unit(benchmark::kMillisecond)->UseRealTime();

void jq_compact(benchmark::State& state)
{
    auto& fixture = catalog_fixture();
    // The quotes keep a path with spaces in one piece. With -c jq prints compact JSON, and the
    // output is thrown away.
    std::string command = "jq -c . '" + fixture.file.string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("jq failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.size));
}
// jq works in a child process, whose processor time is not charged to this one, so wall time is
// the figure to read. It includes starting the shell and jq in each of the three iterations.
BENCHMARK(jq_compact)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// expectedBytes agrees with the array's length, but the three hashes are just 64 repeated letters,
// not computed from the bytes. The text therefore suits decoding alone, not a real install.
std::string install_arguments(std::size_t package_size)
{
    std::mt19937 random(11);
    std::string json = R"({"packId":"bench","expectedBytes":)" + std::to_string(package_size) + R"(,"packageSha256":")"
        + std::string(64, 'a') + R"(","manifestHash":")" + std::string(64, 'b') + R"(","fingerprint":")" + std::string(64, 'c')
        + R"(","packageBytes":)";
    std::vector<unsigned char> bytes(package_size);
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(random() % 256);
    return json + testing::json_byte_array(bytes) + "}";
}

void decode_install_arguments(benchmark::State& state)
{
    // Static, so the large text is built once even when the library calls this function again with
    // another iteration count.
    static std::string const json = install_arguments(8388608);
    Command const* command = find_command("install_remote_cursor_pack");
    for (auto _ : state) {
        auto args = decode_command_args(command->name, command->args, json);
        if (!args)
            state.SkipWithError(args.error().c_str());
        benchmark::DoNotOptimize(args);
    }
    // The rate is counted over the JSON text, not over the 8 MiB package inside it.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
    state.counters["json_MB"] = static_cast<double>(json.size()) / 1e6;
}
BENCHMARK(decode_install_arguments)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
