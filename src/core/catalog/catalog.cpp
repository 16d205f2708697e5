#include "catalog.hpp"

#include "util/json_tape.hpp"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <fmt/format.h>

namespace tamsi {

namespace {

constexpr char const CATALOG_FILE_NAME[] = "user-cursors.json";

Result<std::array<std::uint16_t, 2>> read_hotspot(JsonReader& reader)
{
    constexpr std::string_view EXPECTED = "an array of length 2";
    TAMSI_TRY_VOID(reader.expect_start_array(EXPECTED));
    std::array<std::uint16_t, 2> hotspot {};
    std::size_t count = 0;
    while (reader.peek().kind != JsonKind::EndArray) {
        auto value = TAMSI_TRY(reader.read_unsigned(65535, "u16"));
        if (count < 2)
            hotspot[count] = static_cast<std::uint16_t>(value);
        ++count;
    }
    JsonToken const& end = reader.next();
    if (count != 2)
        return failure(reader.error_at(end, fmt::format("invalid length {}, expected {}", count, EXPECTED)));
    return hotspot;
}

Result<LocalRole> read_role(JsonReader& reader)
{
    static constexpr std::array<std::string_view, 4> FIELDS { "file", "preview", "hover", "hotspot" };
    LocalRole role;
    TAMSI_TRY_VOID(read_json_record(reader, "struct LocalRole", FIELDS, 0, [&](unsigned field) -> Result<void> {
        switch (field) {
        case 0:
            role.file = TAMSI_TRY(reader.read_string());
            break;
        case 1:
            role.preview = TAMSI_TRY(reader.read_string());
            break;
        case 2:
            role.hover = TAMSI_TRY(reader.read_string());
            break;
        case 3:
            role.hotspot = TAMSI_TRY(read_hotspot(reader));
            break;
        }
        return {};
    }));
    return role;
}

Result<LocalPack> read_pack(JsonReader& reader)
{
    static constexpr std::array<std::string_view, 10> FIELDS {
        "id", "name", "folder", "author", "authorUrl", "license", "fingerprint", "preview", "roles", "user"
    };
    // license, fingerprint and user may be absent.
    constexpr std::uint64_t OPTIONAL_FIELDS = (1u << 5) | (1u << 6) | (1u << 9);
    LocalPack pack;
    TAMSI_TRY_VOID(read_json_record(reader, "struct LocalPack", FIELDS, OPTIONAL_FIELDS, [&](unsigned field) -> Result<void> {
        switch (field) {
        case 0:
            pack.id = TAMSI_TRY(reader.read_string());
            break;
        case 1:
            pack.name = TAMSI_TRY(reader.read_string());
            break;
        case 2:
            pack.folder = TAMSI_TRY(reader.read_string());
            break;
        case 3:
            pack.author = TAMSI_TRY(reader.read_string());
            break;
        case 4:
            pack.author_url = TAMSI_TRY(reader.read_string());
            break;
        case 5:
            pack.license = TAMSI_TRY(reader.read_optional_string());
            break;
        case 6:
            pack.fingerprint = TAMSI_TRY(reader.read_string());
            break;
        case 7:
            pack.preview = TAMSI_TRY(reader.read_string());
            break;
        case 8:
            // A role key given twice keeps its last value, as a map does.
            TAMSI_TRY_VOID(read_json_map(reader, [&](std::string key) -> Result<void> {
                pack.roles.insert_or_assign(std::move(key), TAMSI_TRY(read_role(reader)));
                return {};
            }));
            break;
        case 9:
            pack.user = TAMSI_TRY(reader.read_bool());
            break;
        }
        return {};
    }));
    return pack;
}

Result<LocalCatalog> read_catalog(JsonReader& reader)
{
    static constexpr std::array<std::string_view, 1> FIELDS { "packs" };
    LocalCatalog catalog;
    TAMSI_TRY_VOID(read_json_record(reader, "struct LocalCatalog", FIELDS, 0, [&](unsigned) -> Result<void> {
        TAMSI_TRY_VOID(reader.expect_start_array("a sequence"));
        while (reader.peek().kind != JsonKind::EndArray)
            catalog.packs.push_back(TAMSI_TRY(read_pack(reader)));
        reader.next();
        return {};
    }));
    return catalog;
}

template <class Writer>
void write_text(Writer& writer, std::string const& text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

template <class Writer>
void write_catalog(Writer& writer, LocalCatalog const& catalog)
{
    writer.StartObject();
    writer.Key("packs");
    writer.StartArray();
    for (LocalPack const& pack : catalog.packs) {
        writer.StartObject();
        writer.Key("id");
        write_text(writer, pack.id);
        writer.Key("name");
        write_text(writer, pack.name);
        writer.Key("folder");
        write_text(writer, pack.folder);
        writer.Key("author");
        write_text(writer, pack.author);
        writer.Key("authorUrl");
        write_text(writer, pack.author_url);
        writer.Key("license");
        if (pack.license)
            write_text(writer, *pack.license);
        else
            writer.Null();
        writer.Key("fingerprint");
        write_text(writer, pack.fingerprint);
        writer.Key("preview");
        write_text(writer, pack.preview);
        writer.Key("roles");
        writer.StartObject();
        for (auto const& [key, role] : pack.roles) {
            write_text(writer, key);
            writer.StartObject();
            writer.Key("file");
            write_text(writer, role.file);
            writer.Key("preview");
            write_text(writer, role.preview);
            writer.Key("hover");
            write_text(writer, role.hover);
            writer.Key("hotspot");
            writer.StartArray();
            writer.Uint(role.hotspot[0]);
            writer.Uint(role.hotspot[1]);
            writer.EndArray();
            writer.EndObject();
        }
        writer.EndObject();
        writer.Key("user");
        writer.Bool(pack.user);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
}

}

Result<LocalCatalog> parse_local_catalog(std::string const& text)
{
    JsonTape tape = TAMSI_TRY(tokenize_json(text));
    JsonReader reader(tape);
    return read_catalog(reader);
}

std::string write_local_catalog(LocalCatalog const& catalog, JsonStyle style)
{
    // Reserve about the whole text at once: a catalog is mostly long image strings, and growing
    // the buffer step by step would copy them several times.
    std::size_t estimate = 64;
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
        write_catalog(writer, catalog);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        write_catalog(writer, catalog);
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

Result<std::filesystem::path> import_catalog_path(Platform const& platform)
{
    auto folder = platform.app_data_folder();
    if (!folder)
        return failure("Import catalog is unavailable: " + folder.error());
    return *folder / CATALOG_FILE_NAME;
}

Result<LocalCatalog> read_imported_catalog(Platform const& platform)
{
    auto path = TAMSI_TRY(import_catalog_path(platform));
    // A missing catalog is the normal state of a fresh installation; so is one the system cannot report on.
    if (!platform.file_kind(path, LinkHandling::Follow))
        return LocalCatalog {};
    auto text = platform.read_file(path);
    if (!text)
        return failure("Could not read imported cursor catalog: " + text.error());
    auto catalog = parse_local_catalog(*text);
    if (!catalog)
        return failure("Invalid imported cursor catalog: " + catalog.error());
    return catalog;
}

Result<void> save_imported_catalog(Platform const& platform, LocalCatalog const& catalog)
{
    auto path = TAMSI_TRY(import_catalog_path(platform));
    if (!path.has_parent_path())
        return failure("Import catalog path has no parent");
    if (auto created = platform.create_directories(path.parent_path()); !created)
        return failure("Could not create import directory: " + created.error());
    std::string text = write_local_catalog(catalog, JsonStyle::Pretty);
    auto temporary = path;
    temporary.replace_extension("json.tmp");
    auto written = platform.write_file_durably(temporary, text);
    if (!written)
        return failure("Could not save import catalog: " + written.error());
    if (auto renamed = platform.rename(temporary, path); !renamed)
        return failure("Could not finish import catalog: " + renamed.error());
    return {};
}

void put_pack_record(std::vector<LocalPack>& packs, LocalPack pack)
{
    std::erase_if(packs, [&](LocalPack const& existing) { return existing.id == pack.id; });
    packs.push_back(std::move(pack));
}

void sort_packs_by_name(std::vector<LocalPack>& packs)
{
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::stable_sort(packs.begin(), packs.end(), [&](LocalPack const& a, LocalPack const& b) {
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
            [&](char x, char y) { return static_cast<unsigned char>(fold(x)) < static_cast<unsigned char>(fold(y)); });
    });
}

}
