#include "cursor/cursor.hpp"
#include "platform.hpp"
#include "subcommands.hpp"
#include "util/digest.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <ostream>

namespace tamsi {

namespace {

constexpr std::string_view DATA_URL_PREFIX = "data:image/png;base64,";

}

// Also used by the pack builder. Writes the PNG inside a data URL, so the file holds exactly the bytes the catalog would.
Result<void> write_data_url_png(Platform const& platform, std::filesystem::path const& path, std::string_view url)
{
    // decode_cursor_bytes only makes data URLs of this form.
    auto png = base64_decode(url.substr(DATA_URL_PREFIX.size()));
    if (!png)
        return failure("Could not read the image of " + utf8_from_path(path));
    std::span<char const> bytes(reinterpret_cast<char const*>(png->data()), png->size());
    if (auto written = platform.write_file_durably(path, bytes); !written)
        return failure("Could not write " + utf8_from_path(path) + ": " + written.error());
    return {};
}

namespace {

std::string decoded_cursor_json(DecodedCursor const& cursor)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("preview");
    writer.String(cursor.preview.data(), static_cast<rapidjson::SizeType>(cursor.preview.size()));
    writer.Key("hover");
    writer.String(cursor.hover.data(), static_cast<rapidjson::SizeType>(cursor.hover.size()));
    writer.Key("hotspot");
    writer.StartArray();
    writer.Uint(cursor.hotspot[0]);
    writer.Uint(cursor.hotspot[1]);
    writer.EndArray();
    writer.EndObject();
    return buffer.GetString();
}

Result<void> write_images(Platform const& platform, DecodedCursor const& cursor, std::filesystem::path const& folder)
{
    if (auto created = platform.create_directories(folder); !created)
        return failure("Could not create " + utf8_from_path(folder) + ": " + created.error());
    TAMSI_TRY_VOID(write_data_url_png(platform, folder / "preview.png", cursor.preview));
    TAMSI_TRY_VOID(write_data_url_png(platform, folder / "hover.png", cursor.hover));
    return {};
}

}

int run_decode(std::vector<std::string> const& arguments, std::ostream& output, std::ostream& errors)
{
    std::optional<std::string> file;
    std::optional<std::string> out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--out") {
            if (i + 1 == arguments.size())
                return usage_error(errors, "--out needs a folder");
            out = arguments[++i];
        } else if (!file) {
            file = arguments[i];
        } else {
            return usage_error(errors, "decode takes one cursor file");
        }
    }
    if (!file)
        return usage_error(errors, "decode needs a cursor file");

    auto platform = make_native_platform();
    auto path = path_from_utf8(*file);
    auto content = read_file_naming_path(*platform, path);
    if (!content) {
        errors << content.error() << '\n';
        return 1;
    }
    auto cursor = decode_cursor_bytes(std::as_bytes(std::span(*content)), utf8_from_path(path.filename()));
    if (!cursor) {
        errors << cursor.error() << '\n';
        return 1;
    }
    if (out) {
        if (auto written = write_images(*platform, *cursor, path_from_utf8(*out)); !written) {
            errors << written.error() << '\n';
            return 1;
        }
    }
    output << decoded_cursor_json(*cursor) << '\n';
    return 0;
}

}
