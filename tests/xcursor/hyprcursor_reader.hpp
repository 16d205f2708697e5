#pragma once

// A reader of hyprcursor themes for the tests, written from the format's documentation and shared
// with nothing of the product: libzip opens each shape's archive as Hyprland's cursor library does,
// and libpng decodes its images.

#include "cursor_fixtures.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tamsi::testing {

struct HyprcursorImage {
    std::uint32_t size { 0 };
    std::string file;
    // Milliseconds; 0 where the line names none.
    std::uint32_t delay { 0 };
};

struct HyprcursorShapeFiles {
    // The archive's name without ".hlc": the shape's own name.
    std::string name;
    std::string resize_algorithm;
    float hotspot_x { 0 };
    float hotspot_y { 0 };
    std::vector<std::string> overrides;
    // The define_size lines in order.
    std::vector<HyprcursorImage> images;
    // Each image file the lines name, decoded.
    std::map<std::string, PngPixels> pixels;
};

struct HyprcursorThemeFiles {
    // manifest.hl's keys and values.
    std::map<std::string, std::string> manifest;
    std::vector<HyprcursorShapeFiles> shapes;
    // Empty when the theme was read whole; else what could not be read.
    std::string error;
};

// The theme in `folder`: its manifest, and every regular file of its cursors directory as a shape.
HyprcursorThemeFiles read_hyprcursor_theme(std::filesystem::path const& folder);

// The pixel of the image's hotspot at `size`, as the library works it out.
std::uint32_t hyprcursor_hotspot(float fraction, std::uint32_t size);

}
