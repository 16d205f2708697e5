// An Xcursor file and its theme's index.theme, read as previews and imports read them: the bytes
// straight through the Xcursor reader, then as a theme folder on the disk (index.theme, the cursor
// as left_ptr and a link to it as xterm) through the theme folder reader. Input: two bytes giving
// the length of the index.theme text (little-endian), that text, then the Xcursor file.
#include "importer/theme_import.hpp"
#include "platform.hpp"
#include "xcursor/xcursor_file.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

namespace {

struct ThemeFolder {
    tamsi::Platform platform = tamsi::native_platform();
    std::filesystem::path root;
    std::filesystem::path theme;

    ThemeFolder()
    {
        // Memory-backed when there is one: the theme is written once per input.
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        root = base / ("tamsi-xcursor-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "theme" / "cursors");
        std::filesystem::create_symlink("left_ptr", root / "theme" / "cursors" / "xterm");
        root = std::filesystem::canonical(root);
        theme = root / "theme";
    }
    ~ThemeFolder() { std::filesystem::remove_all(root); }

    void write(char const* name, std::span<std::uint8_t const> bytes) const
    {
        std::ofstream out(theme / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            std::abort();
    }
};

// Every step shows a frame that exists, every frame holds images, and every image its pixels.
void check(tamsi::CursorAnimation const& animation)
{
    if (animation.steps.empty() || animation.frames.empty())
        std::abort();
    for (auto const& step : animation.steps) {
        if (step.frame >= animation.frames.size() || animation.frames[step.frame].empty())
            std::abort();
    }
    for (auto const& frame : animation.frames) {
        for (auto const& image : frame) {
            if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t { image.width } * image.height * 4)
                std::abort();
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static ThemeFolder folder;
    std::span input(data, size);
    std::size_t index_length = size >= 2 ? std::min<std::size_t>(size - 2, data[0] | data[1] << 8) : 0;
    auto index = input.subspan(std::min<std::size_t>(size, 2), index_length);
    auto cursor = input.subspan(std::min<std::size_t>(size, 2) + index_length);

    auto bytes = std::as_bytes(cursor);
    auto animation = tamsi::decode_xcursor_file(bytes);
    auto sizes = tamsi::decode_xcursor_sizes(bytes);
    // Both read the file alike: one accepts exactly what the other does.
    if (animation.has_value() != sizes.has_value())
        std::abort();
    if (animation)
        check(*animation);

    folder.write("index.theme", index);
    folder.write("cursors/left_ptr", cursor);
    auto themes = tamsi::find_cursor_themes(folder.platform.files, folder.root);
    if (!themes || themes->size() != 1)
        std::abort();
    auto previews = tamsi::theme_role_previews(folder.platform.files, folder.theme, folder.root, {});
    // The theme's every role comes from its one cursor: previews exist exactly when it converts.
    if (previews && !animation)
        std::abort();
    return 0;
}
