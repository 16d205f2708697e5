#pragma once

#include "file_system.hpp"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// The theme format that Hyprland's own cursor library reads, written beside the Xcursor files of a
// generated theme so that one theme name serves both: manifest.hl in the theme's folder, and in
// its hyprcursors/ folder one ZIP archive per shape (NAME.hlc) holding meta.hl and PNG images, the
// entries stored as they are.
inline constexpr char const HYPRCURSOR_MANIFEST[] = "manifest.hl";
inline constexpr char const HYPRCURSOR_FOLDER[] = "hyprcursors";

// The library reads at most this many bytes of a shape's meta.hl and of each image.
inline constexpr std::size_t MAX_HYPRCURSOR_ENTRY_BYTES = (1u << 20) - 1;
// The largest side of a shape's square images written, and the pixel bytes of one shape's images
// once made square: far above real cursors, low enough that no file makes the encoder run for long.
inline constexpr std::uint32_t MAX_HYPRCURSOR_SIDE = 1024;
inline constexpr std::size_t MAX_HYPRCURSOR_SHAPE_PIXEL_BYTES = 64u << 20;

// One shape: the Xcursor file of the theme and the other names that file is linked as.
struct HyprcursorShape {
    std::string_view name;
    std::span<char const> xcursor;
    std::span<std::string const> other_names;
};

// A file of the theme, its path relative to the theme's folder.
struct HyprcursorFile {
    std::filesystem::path path;
    std::vector<unsigned char> bytes;
};

// The theme's files, made from each shape's Xcursor file image for image. Each nominal size
// becomes one square side (the size's largest image; smaller ones sit in its top left corner on
// transparent pixels) with its images in order, each with its delay where the size animates. The
// library keeps one hotspot per shape, a fraction of the side: the one that gives every image its
// own hotspot where such a fraction exists, else the largest image's. Images are never scaled
// ("resize_algorithm = none" picks the nearest side, as Xcursor does). Names the library or its
// configuration language would read otherwise (spaces, "#", ";", a leading ".") are left out; a
// shape with no such name is left to the Xcursor files. Fails, before anything is written, where
// a shape is damaged or larger than the bounds above. The error names the shape and a short reason.
Result<std::vector<HyprcursorFile>> encode_hyprcursor_theme(std::string_view name, std::string_view pack_name, std::span<HyprcursorShape const> shapes);

// Writes the files into `folder`, which exists, making its hyprcursors/ folder; nothing is opened
// through a link. The error is the system's text.
Result<void> write_hyprcursor_files(FileSystem const& files, std::filesystem::path const& folder, std::span<HyprcursorFile const> theme_files);

// Whether the theme named `theme` has a hyprcursor manifest in any of `folders` (a folder of
// themes each).
bool has_hyprcursor_manifest(FileReader const& files, std::span<std::filesystem::path const> folders, std::string_view theme);

}
