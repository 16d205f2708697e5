/*
 * Turns the local catalog into JSON and back, and keeps it in one file in the application data
 * folder. Both readers of the file share one helper for the path, the size limit and the error
 * text, and differ only in whether the bytes are copied or mapped. Saving writes a temporary file
 * first and then renames it over the catalog. The last two functions edit a pack list in memory;
 * nothing reaches the disk until save_imported_catalog is called.
 */
#include "catalog.hpp"

#include "catalog_records.hpp"
#include "util/json_record.hpp"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <fmt/format.h>

namespace tamsi {

// Has to stand before the first use of the JSON reader or writer on a LocalCatalog, since a
// specialization must be declared before it would be instantiated.
template <>
struct JsonRecord<LocalCatalog> {
    static constexpr std::string_view EXPECTED = "struct LocalCatalog";
    static constexpr std::tuple FIELDS { json_field("packs", &LocalCatalog::packs) };
};

namespace {

constexpr char const CATALOG_FILE_NAME[] = "user-cursors.json";

}

Result<LocalCatalog> parse_local_catalog(std::string const& text)
{
    return parse_json_record<LocalCatalog>(text);
}

std::string write_local_catalog(LocalCatalog const& catalog, JsonStyle style)
{
    // Reserve about the whole text at once: a catalog is mostly long image strings, and growing
    // the buffer step by step would copy them several times.
    std::size_t estimate = 64;
    // The fixed amounts leave room for member names, punctuation and the short fields not counted.
    // A pack without roles whose four strings total 1000 bytes gives 64 + 512 + 1000 = 1576. A low
    // estimate only means that the buffer grows.
    for (LocalPack const& pack : catalog.packs) {
        estimate += 512 + pack.name.size() + pack.preview.size() + pack.id.size() + pack.folder.size();
        for (auto const& [key, role] : pack.roles)
            estimate += 256 + key.size() + role.file.size() + role.preview.size() + role.hover.size();
    }
    rapidjson::StringBuffer buffer;
    buffer.Reserve(estimate);
    if (style == JsonStyle::Pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 2);
        write_json_value(writer, catalog);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        write_json_value(writer, catalog);
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

Result<std::filesystem::path> import_catalog_path(FileReader const& files)
{
    auto folder = files.app_data_folder();
    if (!folder)
        return failure("Import catalog is unavailable: " + folder.error());
    return *folder / CATALOG_FILE_NAME;
}

namespace {

// The catalog file through `read` (FileReader::read_file or map_file), or nothing when there is no
// catalog file.
template <class Content>
Result<std::optional<Content>> read_catalog_file(FileReader const& files, Result<Content> (FileReader::*read)(std::filesystem::path const&, std::uint64_t) const)
{
    auto path = TAMSI_TRY(import_catalog_path(files));
    // A missing catalog is the normal state of a fresh installation; so is one the system cannot report on.
    if (!files.file_kind(path, LinkHandling::Follow))
        return std::optional<Content> {};
    // `read` points to a member function, so the limit and the error wording are the same for
    // copying and mapping.
    auto content = (files.*read)(path, MAX_CATALOG_FILE_BYTES);
    if (!content)
        return failure("Could not read imported cursor catalog: " + content.error());
    return std::optional<Content>(std::move(*content));
}

}

Result<std::optional<std::string>> read_imported_catalog_text(FileReader const& files)
{
    return read_catalog_file(files, &FileReader::read_file);
}

Result<std::optional<FileBytes>> map_imported_catalog(FileReader const& files)
{
    return read_catalog_file(files, &FileReader::map_file);
}

// A missing file gives an empty catalog, but one that cannot be read or parsed is an error, so
// callers can tell damage from a fresh start.
Result<LocalCatalog> read_imported_catalog(FileReader const& files)
{
    auto text = TAMSI_TRY(read_imported_catalog_text(files));
    if (!text)
        return LocalCatalog {};
    auto catalog = parse_local_catalog(*text);
    if (!catalog)
        return failure(invalid_catalog_message(catalog.error()));
    return catalog;
}

std::string invalid_catalog_message(std::string_view error)
{
    return "Invalid imported cursor catalog: " + std::string(error);
}

Result<void> save_imported_catalog(FileSystem const& files, LocalCatalog const& catalog)
{
    auto path = TAMSI_TRY(import_catalog_path(files));
    if (!path.has_parent_path())
        return failure("Import catalog path has no parent");
    if (auto created = files.create_directories(path.parent_path()); !created)
        return failure("Could not create import directory: " + created.error());
    std::string text = write_local_catalog(catalog, JsonStyle::Pretty);
    auto temporary = path;
    // Gives "user-cursors.json.tmp" in the same folder, so the rename stays within one directory
    // and a failed write does not touch the present catalog.
    temporary.replace_extension("json.tmp");
    auto written = files.write_file_durably(temporary, text);
    if (!written)
        return failure("Could not save import catalog: " + written.error());
    if (auto renamed = files.rename(temporary, path); !renamed)
        return failure("Could not finish import catalog: " + renamed.error());
    // The new catalog is in place either way; flushing its folder entry only keeps a power loss
    // from bringing the previous one back, so a failure here is not the save's.
    (void)files.sync_directory(path.parent_path());
    return {};
}

void put_pack_record(std::vector<LocalPack>& packs, LocalPack pack)
{
    // Must come before the move below, as the comparison still reads the new record's id. A
    // replaced pack ends up last, not in its old place.
    std::erase_if(packs, [&](LocalPack const& existing) { return existing.id == pack.id; });
    packs.push_back(std::move(pack));
}

void sort_packs_by_name(std::vector<LocalPack>& packs)
{
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::stable_sort(packs.begin(), packs.end(), [&](LocalPack const& a, LocalPack const& b) {
        // Comparing as unsigned char puts bytes from 0x80 up, as in UTF-8 names, after ASCII on
        // every platform. Folding puts "apple" before "Banana" (97 < 98), where the raw 'B' (66)
        // would come first.
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
            [&](char x, char y) { return static_cast<unsigned char>(fold(x)) < static_cast<unsigned char>(fold(y)); });
    });
}

}
