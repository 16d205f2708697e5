/*
 * Reads a cursor theme folder back into plain structures, so that its contents can be compared
 * with what was expected. The manifest names the directory of cursors, and each regular file there
 * is opened as a zip archive whose meta.hl lists the images to decode. Errors travel as text: the
 * reader of one shape returns an empty string on success, and the first text that is not empty
 * stops the whole read and ends up in the theme's error field. Callers must therefore look at that
 * field before they use the shapes.
 */
#include "hyprcursor_reader.hpp"

#include "temp_folder.hpp"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

namespace tamsi::testing {

namespace {

std::string trimmed(std::string text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    // Searched only after the trailing blanks are gone, since pop_back would invalidate an
    // iterator to the end. A text of blanks alone is empty by now and gives an empty string.
    auto start = std::ranges::find_if_not(text, blank);
    return std::string(start, text.end());
}

// The configuration language's lines: "key = value", a "#" starting a comment.
std::vector<std::pair<std::string, std::string>> key_lines(std::string const& text)
{
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        auto equals = line.find('=');
        // A line without "=" gets a line feed as its value. No real value can equal it, because
        // getline splits at line feeds, so "key" stays distinct from "key =", whose value is
        // empty.
        if (equals == std::string::npos)
            lines.emplace_back(line, "\n");
        else
            lines.emplace_back(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }
    return lines;
}

struct ArchiveCloser {
    // Discarding closes the archive without writing anything back to the file.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// An entry of the archive, read as the library reads it: at most 1 MiB less one byte.
std::optional<std::string> entry(zip_t* archive, std::string const& name)
{
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    if (!file)
        return std::nullopt;
    std::string bytes((1u << 20) - 1, '\0');
    auto read = zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    if (read < 0)
        return std::nullopt;
    // Shrinks the buffer to the bytes really read; a longer entry is cut at the limit without an
    // error.
    bytes.resize(static_cast<std::size_t>(read));
    return bytes;
}

std::string read_shape(std::filesystem::path const& path, HyprcursorShapeFiles& shape)
{
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive)
        return "cannot open " + path.string();
    auto meta = entry(archive.get(), "meta.hl");
    if (!meta)
        return "no meta.hl in " + path.string();
    for (auto const& [key, value] : key_lines(*meta)) {
        if (key == "resize_algorithm") {
            shape.resize_algorithm = value;
        } else if (key == "hotspot_x" || key == "hotspot_y") {
            (key == "hotspot_x" ? shape.hotspot_x : shape.hotspot_y) = std::stof(value);
        } else if (key == "define_override") {
            shape.overrides.push_back(value);
        } else if (key == "define_size") {
            // SIZE, FILE[, DELAY]
            std::vector<std::string> parts;
            std::istringstream fields(value);
            for (std::string part; std::getline(fields, part, ',');)
                parts.push_back(trimmed(part));
            if (parts.size() < 2 || parts.size() > 3)
                return "a define_size line of " + path.string() + " is not SIZE, FILE[, DELAY]: " + value;
            // "32, a.png, 100" gives size 32, file a.png and delay 100; without the third part the
            // delay is 0.
            shape.images.push_back({ static_cast<std::uint32_t>(std::stoul(parts[0])), parts[1], parts.size() == 3 ? static_cast<std::uint32_t>(std::stoul(parts[2])) : 0u });
        } else {
            // Unknown keys are errors, so a new key in meta.hl needs its own branch above.
            return "an unknown line in " + path.string() + ": " + key;
        }
    }
    for (auto const& image : shape.images) {
        // Several sizes or frames may name the same file, which is decoded once and shared by
        // name.
        if (shape.pixels.contains(image.file))
            continue;
        auto png = entry(archive.get(), image.file);
        auto pixels = png ? read_png_with_libpng(std::span(reinterpret_cast<std::uint8_t const*>(png->data()), png->size())) : std::nullopt;
        if (!pixels)
            return "cannot read the image " + image.file + " of " + path.string();
        shape.pixels.emplace(image.file, std::move(*pixels));
    }
    return "";
}

}

HyprcursorThemeFiles read_hyprcursor_theme(std::filesystem::path const& folder)
{
    HyprcursorThemeFiles theme;
    if (!std::filesystem::is_regular_file(folder / "manifest.hl")) {
        theme.error = "no manifest.hl in " + folder.string();
        return theme;
    }
    for (auto const& [key, value] : key_lines(read_text_file(folder / "manifest.hl")))
        theme.manifest[key] = value;
    auto cursors = folder / theme.manifest["cursors_directory"];
    // An empty name must be refused first: joined to the folder it would give the folder itself,
    // which is a directory.
    if (theme.manifest["cursors_directory"].empty() || !std::filesystem::is_directory(cursors)) {
        theme.error = "no cursors directory in " + folder.string();
        return theme;
    }
    for (auto const& file : std::filesystem::directory_iterator(cursors)) {
        if (!file.is_regular_file())
            continue;
        auto& shape = theme.shapes.emplace_back();
        shape.name = file.path().stem().string();
        if (auto error = read_shape(file.path(), shape); !error.empty()) {
            theme.error = error;
            return theme;
        }
    }
    // Directory iteration has no fixed order, so sorting makes the result repeatable.
    std::ranges::sort(theme.shapes, {}, &HyprcursorShapeFiles::name);
    return theme;
}

std::uint32_t hyprcursor_hotspot(float fraction, std::uint32_t size)
{
    // Halves round away from zero: 0.5 of size 25 is 12.5 and gives 13, while 0.1 of size 24 is
    // 2.4 and gives 2. The fraction must not be negative, as the result is unsigned.
    return static_cast<std::uint32_t>(std::round(fraction * static_cast<float>(size)));
}

}
