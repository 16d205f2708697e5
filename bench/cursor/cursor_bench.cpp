// Reading and decoding every .cur file of the real packs with decode_cursor_bytes (previews and data URLs
// included) against `icotool -x` on the same files, in the same run, and the PNG writer's
// compression levels measured on the images those files give.
// Run: cursor_bench [--benchmark_filter=...]; the real packs come from $TAMSI_REAL_PACKS or the
// folder configured at build time.
#include "cursor/cursor.hpp"
#include "cursor/png_writer.hpp"
#include "platform.hpp"
#include "util/base64.hpp"

#include <benchmark/benchmark.h>
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace tamsi;

std::filesystem::path real_packs()
{
    char const* folder = std::getenv("TAMSI_REAL_PACKS");
    return folder ? folder : TAMSI_REAL_PACKS;
}

std::vector<std::filesystem::path> files_with_extension(std::string const& extension)
{
    std::vector<std::filesystem::path> files;
    for (auto const& item : std::filesystem::recursive_directory_iterator(real_packs())) {
        auto name = item.path().extension().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (item.is_regular_file() && name == extension)
            files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::filesystem::path> const& cur_files()
{
    static auto const files = files_with_extension(".cur");
    return files;
}

std::vector<std::filesystem::path> const& ani_files()
{
    static auto const files = files_with_extension(".ani");
    return files;
}

std::string read_file(std::filesystem::path const& path)
{
    return native_platform().files.read_file(path, std::uint64_t { 1 } << 30).value();
}

// The whole file read through the platform, then decoded, as a caller in the product does.
Result<DecodedCursor> decode_cursor_at(std::filesystem::path const& path)
{
    std::string content = read_file(path);
    return decode_cursor_bytes(std::as_bytes(std::span(content)), path.filename().string());
}

Result<std::vector<CursorFrame>> read_cursor_frames_at(std::filesystem::path const& path)
{
    std::string content = read_file(path);
    return read_cursor_frames(std::as_bytes(std::span(content)));
}

std::size_t png_size_of(std::string const& data_url)
{
    auto comma = data_url.find(',');
    auto base64 = std::string_view(data_url).substr(comma + 1);
    std::size_t padding = base64.ends_with("==") ? 2 : base64.ends_with("=") ? 1 : 0;
    return base64.size() / 4 * 3 - padding;
}

void decode_files(benchmark::State& state, std::vector<std::filesystem::path> const& files)
{
    std::size_t preview_bytes = 0, hover_bytes = 0;
    for (auto _ : state) {
        preview_bytes = hover_bytes = 0;
        for (auto const& path : files) {
            auto cursor = decode_cursor_at(path);
            if (!cursor) {
                state.SkipWithError(cursor.error().c_str());
                return;
            }
            preview_bytes += png_size_of(cursor->preview);
            hover_bytes += png_size_of(cursor->hover);
            benchmark::DoNotOptimize(cursor);
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["avg_preview_png_B"] = static_cast<double>(preview_bytes) / static_cast<double>(files.size());
    state.counters["avg_hover_png_B"] = static_cast<double>(hover_bytes) / static_cast<double>(files.size());
}

void decode_cur_files(benchmark::State& state)
{
    decode_files(state, cur_files());
}
BENCHMARK(decode_cur_files)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reading half alone: files to frames, without previews, PNGs or data URLs.
void read_frames_cur_files(benchmark::State& state)
{
    for (auto _ : state) {
        for (auto const& path : cur_files()) {
            auto frames = read_cursor_frames_at(path);
            benchmark::DoNotOptimize(frames);
        }
    }
}
BENCHMARK(read_frames_cur_files)->Unit(benchmark::kMillisecond)->UseRealTime();

// Animated cursors, up to 86 frames each: not part of the comparison, shown for scale.
void decode_ani_files(benchmark::State& state)
{
    decode_files(state, ani_files());
}
BENCHMARK(decode_ani_files)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string shell_quote(std::string const& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

double children_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](timeval const& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One icotool process for all files, the cheapest way to run it: it decodes every entry and writes
// one PNG per entry.
void icotool_extract_cur_files(benchmark::State& state)
{
    auto folder = std::filesystem::temp_directory_path() / ("tamsi-cursor-bench-" + std::to_string(::getpid()));
    std::string command = "icotool -x -o " + shell_quote(folder.string());
    for (auto const& path : cur_files())
        command += " " + shell_quote(path.string());
    command += " 2>/dev/null";
    // The child's processor time, which a loaded machine disturbs less than the wall time.
    double child_seconds = children_cpu_seconds();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("icotool failed (is icoutils installed?)");
            break;
        }
    }
    state.counters["icotool_cpu_ms"] = (children_cpu_seconds() - child_seconds) * 1e3 / static_cast<double>(state.iterations());
    std::size_t written = 0;
    for (auto const& item : std::filesystem::directory_iterator(folder))
        written += item.is_regular_file();
    std::filesystem::remove_all(folder);
    state.counters["files"] = static_cast<double>(cur_files().size());
    state.counters["pngs_written"] = static_cast<double>(written);
}
BENCHMARK(icotool_extract_cur_files)->Unit(benchmark::kMillisecond)->UseRealTime();

// The encoder's inputs for every .cur and .ani file: the preview canvas and the hover frames.
struct EncoderInput {
    std::uint32_t side;
    std::vector<std::vector<std::uint8_t>> frames;
    PngAnimation animation;
};

// The pixels and side of a square PNG in a data URL.
std::pair<std::vector<std::uint8_t>, std::uint32_t> decode_png(std::string const& data_url)
{
    auto comma = data_url.find(',');
    auto png = base64_decode(std::string_view(data_url).substr(comma + 1)).value();
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_buffer(context, png.data(), png.size());
    std::size_t size = 0;
    spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
    std::vector<std::uint8_t> pixels(size);
    spng_decode_image(context, pixels.data(), size, SPNG_FMT_RGBA8, 0);
    spng_ihdr header {};
    spng_get_ihdr(context, &header);
    spng_ctx_free(context);
    return { pixels, header.width };
}

std::vector<EncoderInput> const& encoder_inputs()
{
    static auto const inputs = [] {
        std::vector<EncoderInput> result;
        auto files = cur_files();
        files.insert(files.end(), ani_files().begin(), ani_files().end());
        for (auto const& path : files) {
            auto cursor = decode_cursor_at(path).value();
            auto frames = read_cursor_frames_at(path).value();
            auto [preview, side] = decode_png(cursor.preview);
            result.push_back(EncoderInput { side, { preview }, PngAnimation::Still });
            bool animated = path.extension() == ".ani" && frames.size() >= 2;
            EncoderInput hover { HOVER_SIDE, {}, animated ? PngAnimation::Animated : PngAnimation::Still };
            for (std::size_t i = 0; i < (animated ? frames.size() : 1); ++i)
                hover.frames.emplace_back(frames[i].hover_rgba.begin(), frames[i].hover_rgba.end());
            result.push_back(std::move(hover));
        }
        return result;
    }();
    return inputs;
}

// Every level on the same images: the time of one pass and the bytes it writes.
void encode_at_level(benchmark::State& state)
{
    auto const& inputs = encoder_inputs();
    auto level = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (auto const& input : inputs) {
            std::vector<std::span<std::uint8_t const>> frames(input.frames.begin(), input.frames.end());
            auto png = encode_png_frames_at_level(input.side, input.side, frames, input.animation, level);
            bytes += png->size();
            benchmark::DoNotOptimize(png);
        }
    }
    state.counters["images"] = static_cast<double>(inputs.size());
    state.counters["total_KB"] = static_cast<double>(bytes) / 1000.0;
}
BENCHMARK(encode_at_level)->DenseRange(1, 9)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration, to print the ratio of the two peers after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // With --benchmark_repetitions the median stands for the benchmark, otherwise its one run.
    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (auto const& run : runs) {
            auto const& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : !m_median.contains(name))
                m_seconds[name] = run.GetAdjustedRealTime() * 1e-3;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_median.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratio() const
    {
        auto ours = m_seconds.find("decode_cur_files");
        auto theirs = m_seconds.find("icotool_extract_cur_files");
        if (ours == m_seconds.end() || theirs == m_seconds.end())
            return;
        std::cout << "\ndecode_cursor_file / icotool -x wall time over " << cur_files().size() << " .cur files: " << ours->second * 1e3
                  << " ms / " << theirs->second * 1e3 << " ms = " << ours->second / theirs->second << "\n";
    }

private:
    std::map<std::string, double> m_seconds;
    std::set<std::string> m_median;
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio();
    benchmark::Shutdown();
    return 0;
}
