#include "cursor/cursor.hpp"
#include "platform.hpp"
#include "remote/package_publisher.hpp"
#include "subcommands.hpp"
#include "util/json_record.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <ostream>

namespace tamsi {

// The decoded values in the form an installed pack stores them with its role.
template <>
struct JsonRecord<DecodedCursor> {
    static constexpr std::string_view EXPECTED = "struct DecodedCursor";
    static constexpr std::tuple FIELDS {
        json_field("preview", &DecodedCursor::preview),
        json_field("hover", &DecodedCursor::hover),
        json_field("hotspot", &DecodedCursor::hotspot),
    };
};

namespace {

std::string decoded_cursor_json(DecodedCursor const& cursor)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    write_json_value(writer, cursor);
    return std::string(buffer.GetString(), buffer.GetSize());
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
