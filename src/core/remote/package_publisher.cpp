/*
 * Publishes a pack by building its package and then writing the files that a catalog entry points
 * to. The ZIP goes out first, then two images per role decoded from the source cursors, and the
 * JSON entry last, so an entry is written only once everything it names has been. The entry is
 * filled along the way, with each role's hotspot added after its images are saved. The first
 * failure ends the run and leaves the files already written in place.
 */
#include "package_publisher.hpp"

#include "cursor/cursor.hpp"
#include "util/base64.hpp"

#include <fmt/format.h>

namespace tamsi {

namespace {

constexpr std::string_view DATA_URL_PREFIX = "data:image/png;base64,";

}

Result<void> write_data_url_png(FileSystem const& files, std::filesystem::path const& path, std::string_view url)
{
    // decode_cursor_bytes only makes data URLs of this form.
    auto png = base64_decode(url.substr(DATA_URL_PREFIX.size()));
    if (!png)
        return failure("Could not read the image of " + shown_path(path));
    std::span<char const> bytes(reinterpret_cast<char const*>(png->data()), png->size());
    if (auto written = files.write_file_durably(path, bytes); !written)
        return failure("Could not write " + shown_path(path) + ": " + written.error());
    return {};
}

Result<CatalogEntry> publish_cursor_package(FileSystem const& files, PackageSource const& source, CatalogPlacement const& placement,
    std::filesystem::path const& out)
{
    BuiltPackage package = TAMSI_TRY(build_cursor_package(files, source));
    // Made before the first write, since the ZIP goes into `out` and the images into the folder
    // below it.
    if (auto created = files.create_directories(out / source.id); !created)
        return failure(fmt::format("Could not create {}: {}", shown_path(out / source.id), created.error()));
    auto zip_path = out / (source.id + ".zip");
    auto saved = files.write_file_durably(zip_path, std::span(reinterpret_cast<char const*>(package.bytes.data()), package.bytes.size()));
    if (!saved)
        return failure(fmt::format("Could not write {}: {}", shown_path(zip_path), saved.error()));

    CatalogEntry entry;
    entry.id = source.id;
    entry.name = source.name;
    entry.author = source.author;
    entry.author_url = source.author_url;
    entry.family = placement.family;
    entry.variant = placement.variant;
    entry.fingerprint = package.manifest.fingerprint;
    entry.manifest_hash = package.manifest.manifest_hash;
    // These addresses name images that the role loop further down writes. A pack without a
    // "linkSelect" role uses its arrow image for the link preview too.
    entry.preview = source.id + "/arrow.png";
    entry.link_preview = source.id + (source.role_files.contains("linkSelect") ? "/linkSelect.png" : "/arrow.png");
    entry.downloadable = true;
    entry.package_url = source.id + ".zip";
    // An install compares both values with the bytes it receives, so they are taken from the
    // finished archive.
    entry.package_sha256 = package.package_sha256;
    entry.package_bytes = package.bytes.size();
    for (auto const& [key, path] : source.role_files) {
        auto content = TAMSI_TRY(read_file_naming_path(files, path, MAX_ROLE_FILE_BYTES));
        DecodedCursor cursor = TAMSI_TRY(decode_cursor_bytes(std::as_bytes(std::span(content)), utf8_from_path(path.filename())));
        TAMSI_TRY_VOID(write_data_url_png(files, out / source.id / (key + ".png"), cursor.preview));
        TAMSI_TRY_VOID(write_data_url_png(files, out / source.id / (key + "-hover.png"), cursor.hover));
        // Addresses are joined with "/" on every platform, unlike the file paths above. Id "demo"
        // and key "busy" give "demo/busy.png" and "demo/busy-hover.png", matching the files just
        // written under `out`.
        entry.roles.emplace(key, CatalogEntryRole { source.id + "/" + key + ".png", source.id + "/" + key + "-hover.png", cursor.hotspot });
    }
    auto entry_path = out / (source.id + ".json");
    if (auto written = files.write_file_durably(entry_path, write_catalog_entry(entry)); !written)
        return failure(fmt::format("Could not write {}: {}", shown_path(entry_path), written.error()));
    return entry;
}

}
