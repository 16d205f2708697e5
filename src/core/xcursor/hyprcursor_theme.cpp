#include "hyprcursor_theme.hpp"

#include "cursor/cursor.hpp"
#include "remote/package_builder.hpp"
#include "xcursor_file.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <fmt/format.h>

namespace tamsi {

namespace {

// A name that the configuration language gives back as written and the library takes for a file
// name: no comment sign, separator, space, path or hidden file.
bool is_plain_name(std::string_view name)
{
    return !name.empty() && name.front() != '.' && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '+';
    });
}

// Where one image's hotspot lies on one axis, and the side of its square.
struct Spot {
    std::uint32_t side;
    std::uint32_t at;
};

// The fraction that gives the most images their own hotspot (on a tie, the larger images), each
// image's window being the fractions that the library, rounding side × fraction, turns into its
// hotspot: [at - 1/2, at + 1/2) / side. A sweep over the windows' edges finds where most overlap.
std::string hotspot_fraction(std::span<Spot const> spots)
{
    struct Edge {
        double at;
        // +1 where a window opens, -1 where one closes; closes sort first, the windows being half open.
        int change;
        std::uint32_t side;
    };
    std::vector<Edge> edges;
    for (auto spot : spots) {
        edges.push_back({ (spot.at - 0.5) / spot.side, 1, spot.side });
        edges.push_back({ (spot.at + 0.5) / spot.side, -1, spot.side });
    }
    std::ranges::sort(edges, {}, [](Edge const& edge) { return std::pair { edge.at, edge.change }; });
    // How many windows hold the fractions from one edge to the next, and their sides' sum.
    std::pair<std::int64_t, std::int64_t> open { 0, 0 }, most { -1, 0 };
    double best = 0;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        open.first += edges[i].change;
        open.second += edges[i].change * static_cast<std::int64_t>(edges[i].side);
        double from = std::max(edges[i].at, 0.0), to = std::min(edges[i + 1].at, 1.0);
        if (from < to && open > most) {
            most = open;
            best = (from + to) / 2;
        }
    }
    // Digits enough for the nearest single-precision value.
    return fmt::format("{:.8f}", best);
}

// `image` in the top left corner of a transparent square of `side`.
std::vector<std::uint8_t> square_pixels(SizedCursorImage const& image, std::uint32_t side)
{
    std::vector<std::uint8_t> square(std::size_t { side } * side * 4, 0);
    for (std::size_t y = 0; y < image.height; ++y)
        std::copy_n(&image.rgba[y * image.width * 4], std::size_t { image.width } * 4, &square[y * side * 4]);
    return square;
}

// One nominal size of the Xcursor file, as the square side its images are written at.
struct SideImages {
    std::uint32_t side;
    std::uint32_t nominal;
    std::vector<XcursorImageTable::Entry> const* entries;
};

// One image of a shape to be written as a PNG file of the archive: which of the table's images, at
// which square side, under which file name, and once encoded, its bytes.
struct ImageToWrite {
    std::size_t image;
    std::uint32_t side;
    std::string file;
    Result<std::vector<unsigned char>> png { failure("not encoded") };
};

// A shape read and laid out before its images are encoded: everything of its archive but the PNGs.
// `refused` says why the shape cannot be written; its images are then not encoded at all.
struct ShapePlan {
    std::string name;
    XcursorImageTable table;
    std::vector<ImageToWrite> images;
    std::string sizes_text;
    std::vector<Spot> x_spots, y_spots;
    Result<void> refused;
};

ShapePlan plan_shape(HyprcursorShape const& shape, std::string_view name)
{
    ShapePlan plan { std::string(name), {}, {}, {}, {}, {}, {} };
    auto table = decode_xcursor_images(std::as_bytes(shape.xcursor));
    if (!table) {
        plan.refused = failure(table.error());
        return plan;
    }
    plan.table = std::move(*table);
    std::vector<SideImages> sides;
    for (auto const& [nominal, entries] : plan.table.sizes) {
        std::uint32_t side = 0;
        for (auto const& entry : entries)
            side = std::max({ side, plan.table.images[entry.image].width, plan.table.images[entry.image].height });
        if (side > MAX_HYPRCURSOR_SIDE) {
            plan.refused = failure(fmt::format("its images of size {} are larger than {} pixels", nominal, MAX_HYPRCURSOR_SIDE));
            return plan;
        }
        sides.push_back({ side, nominal, &entries });
    }
    // Two nominal sizes whose images share a side are one size to the library, which would play
    // them as one animation: the one whose nominal size is its side is kept, else the smaller.
    std::ranges::stable_sort(sides, {}, [](SideImages const& size) { return std::pair { size.side, size.nominal != size.side }; });
    auto repeated = std::ranges::unique(sides, {}, &SideImages::side);
    sides.erase(repeated.begin(), repeated.end());

    std::size_t pixel_bytes = 0;
    for (auto const& [side, nominal, images] : sides) {
        bool animated = images->size() > 1;
        std::map<std::size_t, std::string> file_of;
        for (auto const& entry : *images) {
            auto& file = file_of[entry.image];
            if (file.empty()) {
                auto const& image = plan.table.images[entry.image];
                pixel_bytes += std::size_t { side } * side * 4;
                if (pixel_bytes > MAX_HYPRCURSOR_SHAPE_PIXEL_BYTES) {
                    plan.refused = failure("its images are too large for a hyprcursor theme");
                    return plan;
                }
                file = animated ? fmt::format("{}-{}.png", side, file_of.size()) : fmt::format("{}.png", side);
                plan.images.push_back({ entry.image, side, file });
                plan.x_spots.push_back({ side, image.hotspot_x });
                plan.y_spots.push_back({ side, image.hotspot_y });
            }
            plan.sizes_text += animated ? fmt::format("define_size = {}, {}, {}\n", side, file, entry.delay) : fmt::format("define_size = {}, {}\n", side, file);
        }
    }
    return plan;
}

// The image in its square as a PNG file. Images are the most of the work, each on its own.
Result<std::vector<unsigned char>> encode_image(XcursorImageTable const& table, ImageToWrite const& image)
{
    auto pixels = square_pixels(table.images[image.image], image.side);
    std::span<std::uint8_t const> frame(pixels);
    // Written at the level of every PNG of the product; the archive stores the files as they are.
    auto png = encode_png_frames(image.side, image.side, std::span(&frame, 1), PngAnimation::Still);
    if (!png)
        return failure(png.error());
    if (png->size() > MAX_HYPRCURSOR_ENTRY_BYTES)
        return failure(fmt::format("its image of size {} takes more than the {} bytes a hyprcursor image may", image.side, MAX_HYPRCURSOR_ENTRY_BYTES));
    return std::move(*png);
}

Result<HyprcursorFile> shape_archive(HyprcursorShape const& shape, ShapePlan& plan)
{
    if (!plan.refused)
        return failure(plan.refused.error());
    std::vector<ZipEntryToWrite> entries(1);
    for (auto& image : plan.images) {
        if (!image.png)
            return failure(image.png.error());
        entries.push_back({ image.file, std::move(*image.png) });
    }
    auto meta = fmt::format("resize_algorithm = none\nhotspot_x = {}\nhotspot_y = {}\n", hotspot_fraction(plan.x_spots), hotspot_fraction(plan.y_spots));
    for (auto const& other : shape.other_names) {
        if (other != plan.name && is_plain_name(other))
            meta += fmt::format("define_override = {}\n", other);
    }
    meta += plan.sizes_text;
    if (meta.size() > MAX_HYPRCURSOR_ENTRY_BYTES)
        return failure("it has more names and images than a hyprcursor shape may describe");
    entries[0] = { "meta.hl", std::vector<unsigned char>(meta.begin(), meta.end()) };
    // PNG images are compressed already: deflating them again would take most of the time for a
    // fiftieth of their size. The library's ZIP reader takes stored entries as it takes others.
    auto archive = write_zip_archive(entries, ZipMethod::Store);
    if (!archive)
        return failure(archive.error());
    return HyprcursorFile { std::filesystem::path(HYPRCURSOR_FOLDER) / path_from_utf8(fmt::format("{}.hlc", plan.name)), std::move(*archive) };
}

// Threads enough for the images of a real pack to take a few milliseconds.
constexpr std::size_t MAX_ENCODING_THREADS = 8;

// Runs `work(i)` for every i below `count` on a few threads, this one among them.
template <class Work>
void on_threads(std::size_t count, Work const& work)
{
    std::atomic<std::size_t> next { 0 };
    auto take = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::size_t thread_count = std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), MAX_ENCODING_THREADS), 1, std::max<std::size_t>(count, 1));
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < thread_count; ++t)
        helpers.emplace_back(take);
    take();
}

}

Result<std::vector<HyprcursorFile>> encode_hyprcursor_theme(std::string_view name, std::string_view pack_name, std::span<HyprcursorShape const> shapes)
{
    std::string description = "Made by Tamsi Cursors from the cursor pack ";
    // One line, without the comment sign that would end it.
    std::ranges::copy_if(pack_name, std::back_inserter(description), [](char c) { return c != '#' && static_cast<unsigned char>(c) >= ' '; });
    auto manifest = fmt::format("name = {}\ndescription = {}\nversion = 1\ncursors_directory = {}\n", name, description, HYPRCURSOR_FOLDER);
    std::vector<HyprcursorFile> theme_files { { HYPRCURSOR_MANIFEST, std::vector<unsigned char>(manifest.begin(), manifest.end()) } };
    // The shape is named by its first plain name; the library matches the others as overrides.
    std::vector<std::pair<HyprcursorShape const*, std::string_view>> named;
    for (auto const& shape : shapes) {
        std::string_view plain = is_plain_name(shape.name) ? shape.name : "";
        for (auto const& other : shape.other_names) {
            if (plain.empty() && is_plain_name(other))
                plain = other;
        }
        if (!plain.empty())
            named.emplace_back(&shape, plain);
    }
    // The shapes are read and laid out, then their images encoded, on a few threads; the archives
    // are put together in the shapes' order, the first shape that fails naming the error.
    std::vector<ShapePlan> plans(named.size());
    on_threads(named.size(), [&](std::size_t i) { plans[i] = plan_shape(*named[i].first, named[i].second); });
    std::vector<std::pair<ShapePlan*, ImageToWrite*>> images;
    for (auto& plan : plans) {
        if (!plan.refused)
            continue;
        for (auto& image : plan.images)
            images.emplace_back(&plan, &image);
    }
    on_threads(images.size(), [&](std::size_t i) { images[i].second->png = encode_image(images[i].first->table, *images[i].second); });
    for (std::size_t i = 0; i < plans.size(); ++i) {
        auto archive = shape_archive(*named[i].first, plans[i]);
        if (!archive)
            return failure(fmt::format("Could not write the hyprcursor shape {}: {}", plans[i].name, archive.error()));
        theme_files.push_back(std::move(*archive));
    }
    return theme_files;
}

Result<void> write_hyprcursor_files(FileSystem const& files, std::filesystem::path const& folder, std::span<HyprcursorFile const> theme_files)
{
    TAMSI_TRY_VOID(files.create_directory(folder / HYPRCURSOR_FOLDER));
    for (auto const& file : theme_files) {
        auto bytes = std::as_bytes(std::span(file.bytes));
        auto in = file.path.has_parent_path() ? folder / file.path.parent_path() : folder;
        TAMSI_TRY_VOID(files.write_file_in_folder(in, utf8_from_path(file.path.filename()),
            std::span(reinterpret_cast<char const*>(bytes.data()), bytes.size())));
    }
    return {};
}

bool has_hyprcursor_manifest(FileReader const& files, std::span<std::filesystem::path const> folders, std::string_view theme)
{
    // A setting's value is a folder's name, never a path.
    if (theme.empty() || theme == "." || theme == ".." || theme.find('/') != std::string_view::npos)
        return false;
    return std::ranges::any_of(folders, [&](std::filesystem::path const& folder) {
        return std::ranges::any_of(std::initializer_list<char const*> { HYPRCURSOR_MANIFEST, "manifest.toml" }, [&](char const* manifest) {
            return files.file_kind(folder / path_from_utf8(theme) / manifest, LinkHandling::Follow) == FileKind::RegularFile;
        });
    });
}

}
