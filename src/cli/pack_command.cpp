#include "cursor/cursor.hpp"
#include "importer/inf_scheme.hpp"
#include "platform.hpp"
#include "remote/install.hpp"
#include "remote/package_builder.hpp"
#include "subcommands.hpp"
#include "util/digest.hpp"
#include "util/json_tape.hpp"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <ostream>

namespace tamsi {

namespace {

// "--name value" pairs after the positional arguments; every option takes a value.
Result<std::map<std::string, std::string>> read_options(std::vector<std::string> const& arguments, std::size_t first)
{
    std::map<std::string, std::string> options;
    for (std::size_t i = first; i < arguments.size(); i += 2) {
        if (!arguments[i].starts_with("--") || i + 1 >= arguments.size())
            return failure(fmt::format("expected an option with a value at '{}'", arguments[i]));
        if (!options.emplace(arguments[i].substr(2), arguments[i + 1]).second)
            return failure(fmt::format("option {} given twice", arguments[i]));
    }
    return options;
}

template <class Writer>
void write_text(Writer& writer, std::string_view text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Writes the package, its preview images and its catalog entry into the output folder, and
// returns the entry's JSON text. Image and package addresses are relative to the catalog endpoint.
Result<std::string> build_into(Platform const& platform, PackageSource const& source, std::string const& family, std::string const& variant,
    std::filesystem::path const& out)
{
    BuiltPackage package = TAMSI_TRY(build_cursor_package(platform, source));
    if (auto created = platform.create_directories(out / source.id); !created)
        return failure(fmt::format("Could not create {}: {}", utf8_from_path(out / source.id), created.error()));
    auto zip_path = out / (source.id + ".zip");
    auto saved = platform.write_file_durably(zip_path, std::span(reinterpret_cast<char const*>(package.bytes.data()), package.bytes.size()));
    if (!saved)
        return failure(fmt::format("Could not write {}: {}", utf8_from_path(zip_path), saved.error()));

    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    writer.StartObject();
    for (auto [key, value] : { std::pair<char const*, std::string_view> { "id", source.id }, { "name", source.name }, { "author", source.author },
             { "authorUrl", source.author_url }, { "family", family }, { "variant", variant }, { "fingerprint", package.manifest.fingerprint },
             { "manifestHash", package.manifest.manifest_hash } }) {
        writer.Key(key);
        write_text(writer, value);
    }
    writer.Key("preview");
    write_text(writer, source.id + "/arrow.png");
    writer.Key("linkPreview");
    write_text(writer, source.id + (source.role_files.contains("linkSelect") ? "/linkSelect.png" : "/arrow.png"));
    writer.Key("downloadable");
    writer.Bool(true);
    writer.Key("packageUrl");
    write_text(writer, source.id + ".zip");
    writer.Key("packageSha256");
    write_text(writer, package.package_sha256);
    writer.Key("packageBytes");
    writer.Uint64(package.bytes.size());
    writer.Key("roles");
    writer.StartObject();
    for (auto const& [key, path] : source.role_files) {
        auto content = TAMSI_TRY(read_file_naming_path(platform, path));
        DecodedCursor cursor = TAMSI_TRY(decode_cursor_bytes(std::as_bytes(std::span(content)), utf8_from_path(path.filename())));
        TAMSI_TRY_VOID(write_data_url_png(platform, out / source.id / (key + ".png"), cursor.preview));
        TAMSI_TRY_VOID(write_data_url_png(platform, out / source.id / (key + "-hover.png"), cursor.hover));
        writer.Key(key.c_str());
        writer.StartObject();
        writer.Key("preview");
        write_text(writer, source.id + "/" + key + ".png");
        writer.Key("hover");
        write_text(writer, source.id + "/" + key + "-hover.png");
        writer.Key("hotspot");
        writer.StartArray();
        writer.Uint(cursor.hotspot[0]);
        writer.Uint(cursor.hotspot[1]);
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndObject();
    writer.EndObject();
    std::string entry(buffer.GetString(), buffer.GetSize());
    auto entry_path = out / (source.id + ".json");
    if (auto written = platform.write_file_durably(entry_path, entry); !written)
        return failure(fmt::format("Could not write {}: {}", utf8_from_path(entry_path), written.error()));
    return entry;
}

}

namespace {

// A folder that names its files by role key, or else the first Install.inf scheme below it.
Result<std::map<std::string, std::filesystem::path>> role_files_of(Platform const& platform, std::filesystem::path const& folder)
{
    auto named = find_role_files(platform, folder);
    if (named)
        return named;
    auto root = platform.canonical_path(folder);
    if (!root || root->kind != FileKind::Directory)
        return named;
    auto inf_files = find_inf_files(platform, root->path);
    if (!inf_files || inf_files->empty())
        return named;
    std::sort(inf_files->begin(), inf_files->end());
    InfScheme scheme = TAMSI_TRY(read_inf_scheme(platform, inf_files->front(), root->path));
    return scheme.role_files;
}

}

int run_pack(std::vector<std::string> const& arguments, std::ostream& output, std::ostream& errors)
{
    if (arguments.size() < 2 || arguments[0] != "build")
        return usage_error(errors, "pack build SOURCE --id ID --name NAME --author AUTHOR [--author-url URL] [--license TEXT] --out DIR");
    auto options = read_options(arguments, 2);
    if (!options)
        return usage_error(errors, options.error());
    for (char const* required : { "id", "name", "author", "out" }) {
        if (!options->contains(required))
            return usage_error(errors, fmt::format("pack build needs --{}", required));
    }
    for (auto const& [name, value] : *options) {
        if (name != "id" && name != "name" && name != "author" && name != "author-url" && name != "license" && name != "out" && name != "family"
            && name != "variant")
            return usage_error(errors, fmt::format("unknown option --{}", name));
    }
    auto platform = make_native_platform();
    auto files = role_files_of(*platform, path_from_utf8(arguments[1]));
    if (!files) {
        errors << files.error() << '\n';
        return 1;
    }
    PackageSource source { options->at("id"), options->at("name"), options->at("author"),
        options->contains("author-url") ? options->at("author-url") : "", std::nullopt, std::move(*files) };
    if (options->contains("license"))
        source.license = options->at("license");
    std::string family = options->contains("family") ? options->at("family") : source.name;
    std::string variant = options->contains("variant") ? options->at("variant") : "";
    auto entry = build_into(*platform, source, family, variant, options->at("out"));
    if (!entry) {
        errors << entry.error() << '\n';
        return 1;
    }
    output << *entry << '\n';
    return 0;
}

namespace {

// The members of a catalog entry that an install needs.
Result<std::map<std::string, std::string>> read_catalog_entry(std::string const& text)
{
    JsonTape tape = TAMSI_TRY(tokenize_json(text));
    JsonReader reader(tape);
    TAMSI_TRY_VOID(reader.expect_start_object("a catalog entry"));
    std::map<std::string, std::string> members;
    for (;;) {
        JsonToken& key = reader.next();
        if (key.kind == JsonKind::EndObject)
            break;
        std::string name = key.text;
        if (name == "id" || name == "name" || name == "packageSha256" || name == "manifestHash" || name == "fingerprint")
            members[name] = TAMSI_TRY(reader.read_string());
        else if (name == "packageBytes")
            members[name] = std::to_string(TAMSI_TRY(reader.read_unsigned(UINT64_MAX, "u64")));
        else
            reader.skip_value();
    }
    for (char const* required : { "id", "packageSha256", "manifestHash", "fingerprint" }) {
        if (!members.contains(required))
            return failure(fmt::format("the catalog entry has no {}", required));
    }
    return members;
}

}

int run_install(std::vector<std::string> const& arguments, std::ostream& output, std::ostream& errors)
{
    if (arguments.size() != 2)
        return usage_error(errors, "install PACKAGE.zip ENTRY.json");
    auto platform = make_native_platform();
    auto package = platform->read_file(arguments[0]);
    if (!package) {
        errors << fmt::format("Could not read {}: {}\n", arguments[0], package.error());
        return 1;
    }
    auto entry_text = platform->read_file(arguments[1]);
    if (!entry_text) {
        errors << fmt::format("Could not read {}: {}\n", arguments[1], entry_text.error());
        return 1;
    }
    auto entry = read_catalog_entry(*entry_text);
    if (!entry) {
        errors << fmt::format("{} is not a catalog entry: {}\n", arguments[1], entry.error());
        return 1;
    }
    auto bytes = std::span(reinterpret_cast<unsigned char const*>(package->data()), package->size());
    InstallRequest request { entry->at("id"), bytes,
        entry->contains("packageBytes") ? std::stoull(entry->at("packageBytes")) : bytes.size(), entry->at("packageSha256"),
        entry->at("manifestHash"), entry->at("fingerprint") };
    auto installed = install_remote_cursor_pack(*platform, request);
    if (!installed) {
        errors << installed.error() << '\n';
        return 1;
    }
    output << "Installed " << (entry->contains("name") ? entry->at("name") : request.pack_id) << " (" << request.pack_id << ")\n";
    return 0;
}

}
