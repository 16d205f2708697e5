// Importing every folder of the real packs into a fresh library, against `cp -r` of the same
// folders into a fresh folder.
#include "importer/import.hpp"
#include "temp_folder.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace tamsi;

// Times two ways of bringing the same sorted list of folders into an empty place, one through the
// importer and one through a single cp process. Each iteration makes its own temporary folder and
// drops it again while the clock is paused, so only the import or the copy is timed.
std::vector<std::filesystem::path> pack_folders()
{
    std::vector<std::filesystem::path> folders;
    for (auto const& entry : std::filesystem::directory_iterator(TAMSI_REAL_PACKS_FOLDER)) {
        if (entry.is_directory())
            folders.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes every run handle the folders in the same
    // order.
    std::sort(folders.begin(), folders.end());
    return folders;
}

void import_real_packs(benchmark::State& state)
{
    auto folders = pack_folders();
    std::size_t imported_files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            testing::TempFolder library;
            testing::TestPlatform platform(library.path());
            // Reset on each pass, so the counter ends up with the files of one pass rather than a
            // running total.
            imported_files = 0;
            state.ResumeTiming();
            for (auto const& folder : folders) {
                auto result = import_cursor_folder(platform, utf8_from_path(folder));
                // A folder that fails to import adds nothing to the count, though its time is
                // still measured.
                if (result) {
                    for (auto const& pack : result->imported)
                        imported_files += pack.roles.size();
                }
            }
            // Paused before the closing brace, so that deleting the library is not timed.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["cursor_files"] = static_cast<double>(imported_files);
    // Total files divided by elapsed time, then inverted, gives seconds per file: 100 files over
    // 10 iterations in 2 s is 500 per second, or 0.002 s each.
    state.counters["per_file_us"] = benchmark::Counter(static_cast<double>(imported_files) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(import_real_packs)->Unit(benchmark::kMillisecond)->UseRealTime();

void copy_real_packs(benchmark::State& state)
{
    auto folders = pack_folders();
    for (auto _ : state) {
        state.PauseTiming();
        {
            testing::TempFolder target;
            // One command copies all folders, so process start-up is paid once per pass.
            std::string command = "cp -r";
            for (auto const& folder : folders)
                command += " '" + folder.string() + "'";
            command += " '" + target.path().string() + "/'";
            state.ResumeTiming();
            if (std::system(command.c_str()) != 0)
                state.SkipWithError("cp failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(copy_real_packs)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
