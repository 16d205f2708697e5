/*
 * Turns cursor files into a package in the layout that verify_cursor_package expects.
 * find_role_files maps a folder's files to role keys, build_cursor_package fills the manifest and
 * the entry list from such a map, and write_zip_archive packs the list in memory. The order of the
 * digests matters: role digests and the fingerprint go into the manifest before its hash is taken,
 * the manifest text is written after that, and the package digest comes last.
 */
#include "package_builder.hpp"

#include "catalog/roles.hpp"
#include "util/digest.hpp"
#include "util/utf8.hpp"

#include <zip.h>

#include <fmt/format.h>

namespace tamsi {

namespace {

std::string archive_error(zip_t* archive)
{
    return zip_strerror(archive);
}

}

Result<std::vector<unsigned char>> write_zip_archive(std::span<ZipEntryToWrite const> entries, ZipMethod method)
{
    // The archive is written into a growing memory source that outlives the archive handle, then
    // read back whole.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!memory)
        return failure(zip_error_strerror(&error));
    // The opened archive takes over one reference and drops it when closed or discarded. This
    // extra one keeps the buffer readable after zip_close, and every exit after a successful open
    // has to give it back.
    zip_source_keep(memory);
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(memory);
        return failure(zip_error_strerror(&error));
    }
    for (auto const& entry : entries) {
        // The final 0 leaves ownership with the caller: libzip keeps a pointer to the entry's
        // bytes and reads them only in zip_close, so `entries` must stay unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        zip_int64_t index = data ? zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_RAW) : -1;
        if (index < 0) {
            // Copied before zip_discard, which frees the message along with the archive. The data
            // source is freed here because zip_file_add takes it over only on success.
            std::string text = archive_error(archive);
            if (data)
                zip_source_free(data);
            zip_discard(archive);
            zip_source_free(memory);
            return failure(text);
        }
        if (method == ZipMethod::Deflate)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
        else
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // Compression and writing happen here, not in the loop. A failed close leaves the handle open,
    // so it still has to be discarded.
    if (zip_close(archive) != 0) {
        std::string text = archive_error(archive);
        zip_discard(archive);
        zip_source_free(memory);
        return failure(text);
    }
    std::vector<unsigned char> bytes;
    if (zip_source_open(memory) == 0) {
        zip_source_seek(memory, 0, SEEK_END);
        zip_int64_t size = zip_source_tell(memory);
        zip_source_seek(memory, 0, SEEK_SET);
        bytes.resize(static_cast<std::size_t>(std::max<zip_int64_t>(size, 0)));
        zip_int64_t read = zip_source_read(memory, bytes.data(), bytes.size());
        zip_source_close(memory);
        // A short or failed read empties the buffer, so it ends in the same failure as a source
        // that could not be opened. A failed tell gives -1, which is sized as 0 and then differs
        // from the read count.
        if (read != size)
            bytes.clear();
    }
    zip_source_free(memory);
    if (bytes.empty())
        return failure("Could not read back the written archive");
    return bytes;
}

Result<std::map<std::string, std::filesystem::path>> find_role_files(FileReader const& reader, std::filesystem::path const& folder)
{
    std::map<std::string, std::filesystem::path> files;
    auto entries = reader.list_directory(folder);
    if (!entries)
        return failure(fmt::format("Could not read {}: {}", shown_path(folder), entries.error()));
    for (auto const& path : *entries) {
        std::string extension = lower_extension(utf8_from_path(path.filename()));
        std::string key = utf8_from_path(path.stem());
        // Files that don't fit are skipped, not refused, so a folder may hold other things. Only
        // the extension is lower-cased; the stem is looked up as it is written. Links to regular
        // files count.
        if ((extension != "cur" && extension != "ani") || !find_role(key) || reader.file_kind(path, LinkHandling::Follow) != FileKind::RegularFile)
            continue;
        // "arrow.cur" beside "arrow.ani" gives the key "arrow" twice. This fails, as the choice
        // would otherwise depend on the listing order.
        if (!files.emplace(key, path).second)
            return failure(fmt::format("{} has more than one cursor file for {}", shown_path(folder), key));
    }
    for (auto const& role : role_table) {
        if (role.required && !files.contains(std::string(role.key)))
            return failure(fmt::format("{} has no cursor file for the required role {} (such as {}.cur)", shown_path(folder), role.key, role.key));
    }
    return files;
}

Result<BuiltPackage> build_cursor_package(FileReader const& files, PackageSource const& source)
{
    BuiltPackage built;
    RemoteManifest& manifest = built.manifest;
    manifest.schema = 1;
    manifest.id = source.id;
    manifest.name = source.name;
    manifest.author = source.author;
    manifest.author_url = source.author_url;
    manifest.license = source.license;

    // Slot 0 is held for the manifest, which comes first in the archive but can only be written
    // once every role digest is known.
    std::vector<ZipEntryToWrite> entries(1);
    for (auto const& [key, path] : source.role_files) {
        if (!find_role(key))
            return failure(fmt::format("{} is not a cursor role", key));
        auto content = TAMSI_TRY(read_file_naming_path(files, path, MAX_ROLE_FILE_BYTES));
        std::string extension = lower_extension(utf8_from_path(path.filename()));
        // Named by role key and lower-cased extension, whatever the source is called:
        // "Pointer.CUR" for "arrow" becomes "roles/arrow.cur", the exact spelling expected_entries
        // demands.
        std::string file = "roles/" + key + (extension.empty() ? "" : "." + extension);
        std::vector<unsigned char> bytes(content.begin(), content.end());
        manifest.roles.emplace(key, RemoteManifestRole { file, hex_digest(sha256(bytes)) });
        entries.push_back(ZipEntryToWrite { file, std::move(bytes) });
    }
    manifest.fingerprint = TAMSI_TRY(pack_fingerprint(files, source.role_files));
    // The hash covers the fingerprint, so that must be set first. It leaves out `manifestHash` and
    // `version`, so filling them in afterwards does not change it.
    manifest.manifest_hash = manifest_hash(manifest);
    manifest.version = manifest.manifest_hash;
    std::string manifest_text = write_remote_manifest(manifest);
    entries[0] = ZipEntryToWrite { "manifest.json", std::vector<unsigned char>(manifest_text.begin(), manifest_text.end()) };

    built.bytes = TAMSI_TRY(write_zip_archive(entries));
    // Taken over the finished archive, so it can't be stored inside; it travels in the catalog
    // entry instead.
    built.package_sha256 = hex_digest(sha256(built.bytes));
    return built;
}

}
