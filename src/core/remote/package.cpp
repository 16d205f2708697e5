/*
 * Checks package bytes against what the catalog claims and computes the fingerprint that building
 * and installing share. verify_cursor_package starts with tests that need no archive, then opens
 * the ZIP, reads the manifest, compares it with the request and derives the set of entry names it
 * calls for. The walk over the archive must produce exactly that set. Role contents are not hashed
 * there: read_role_file does it when a role's bytes are fetched, so callers must go through it.
 */
#include "package.hpp"

#include "catalog/catalog.hpp"
#include "catalog/roles.hpp"
#include "util/digest.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

namespace tamsi {

namespace {

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// The extension of a file name's last component, lower-cased; nothing when it has none.
std::optional<std::string> file_extension(std::string_view file)
{
    auto slash = std::find_if(file.rbegin(), file.rend(), is_separator);
    // The distance from the match to rend() counts the characters up to and including the last
    // separator. For "roles/arrow.cur" it is 6, which leaves "arrow.cur"; without a separator it
    // is 0 and the whole name stays.
    std::string_view last = file.substr(static_cast<std::size_t>(file.rend() - slash));
    auto dot = last.rfind('.');
    // A leading dot alone, as in ".cur", is no extension. A trailing dot, as in "arrow.", gives an
    // empty one, which expected_entries then refuses.
    if (dot == std::string_view::npos || dot == 0 || last == "..")
        return std::nullopt;
    return lower_ascii(last.substr(dot + 1));
}

Result<void> check_request(InstallRequest const& request)
{
    // The size must be above zero, within the limit and equal to the claimed count. The form of
    // the id and the digests is settled here, because later steps compare them as plain strings
    // and the install uses the id as a folder name.
    bool valid = is_pack_id(request.pack_id) && request.package_sha256.size() == 64
        && request.package_bytes.size() <= MAX_PACKAGE_BYTES && request.package_bytes.size() == request.expected_bytes
        && !request.package_bytes.empty() && is_sha256_hex(request.package_sha256) && is_sha256_hex(request.manifest_hash)
        && is_sha256_hex(request.fingerprint);
    if (!valid)
        return failure("Remote cursor package metadata is invalid");
    return {};
}

Result<RemoteManifest> read_manifest(ZipArchive const& archive)
{
    auto index = archive.find_exact("manifest.json");
    if (!index || !archive.check_readable(*index))
        return failure("Cursor package manifest is missing");
    // Asks for one byte more than allowed, since read() stops at its limit without an error. A
    // manifest of 65,536 bytes passes, while a larger one comes back as 65,537 bytes and is
    // refused instead of being cut short.
    auto bytes = archive.read(*index, MAX_MANIFEST_BYTES + 1);
    if (!bytes)
        return failure("Could not read cursor package manifest: " + bytes.error());
    if (bytes->size() > MAX_MANIFEST_BYTES)
        return failure("Cursor package manifest is too large");
    auto manifest = parse_remote_manifest(std::string(bytes->begin(), bytes->end()));
    if (!manifest)
        return failure("Invalid cursor package manifest: " + manifest.error());
    return manifest;
}

Result<void> check_catalog_agreement(RemoteManifest const& manifest, InstallRequest const& request)
{
    // `version` has to repeat the manifest hash, so both members are held against the same catalog
    // value.
    if (manifest.schema != 1 || manifest.id != request.pack_id || manifest.manifest_hash != request.manifest_hash
        || manifest.version != request.manifest_hash || manifest.fingerprint != request.fingerprint)
        return failure("Cursor package manifest does not match the catalog");
    for (auto const& role : role_table) {
        if (role.required && !manifest.roles.contains(std::string(role.key)))
            return failure(fmt::format("Cursor package is missing required role: {}", role.key));
    }
    return {};
}

Result<std::set<std::string>> expected_entries(RemoteManifest const& manifest)
{
    std::set<std::string> expected { "manifest.json" };
    for (auto const& [key, role] : manifest.roles) {
        auto extension = file_extension(role.file);
        if (!extension)
            return failure(fmt::format("Cursor role has no file type: {}", key));
        // The path is rebuilt from the key and compared whole, so a role can't point at another
        // folder or name. The extension was lower-cased first: "roles/arrow.CUR" yields "cur", the
        // rebuilt path ends in ".cur", and the role is refused.
        bool valid = find_role(key) && (*extension == "cur" || *extension == "ani")
            && role.file == "roles/" + key + "." + *extension && is_sha256_hex(role.sha256);
        if (!valid || !expected.insert(role.file).second)
            return failure(fmt::format("Cursor package has an invalid role: {}", key));
    }
    return expected;
}

Result<void> walk_entries(ZipArchive const& archive, std::set<std::string> const& expected)
{
    std::set<std::string> seen;
    for (std::uint64_t index = 0; index < archive.entry_count(); ++index) {
        auto readable = archive.check_readable(index);
        if (!readable)
            return failure("Could not inspect cursor package: " + readable.error());
        auto info = archive.entry_info(index);
        if (!info)
            return failure("Could not inspect cursor package: " + info.error());
        auto walked = walk_entry_name(info->name);
        if (!walked)
            return failure("Cursor package contains an unsafe path");
        // Names are compared after walking, so two spellings of one path count as duplicates:
        // "roles/arrow.cur" and "roles\arrow.cur" walk to the same name and the second is refused.
        // Directory entries and symbolic links are refused too, even if their name is expected.
        if (info->kind != ZipEntryKind::File || !expected.contains(*walked) || !seen.insert(*walked).second)
            return failure("Cursor package contains an unexpected file");
        // The manifest is exempt because read_manifest has already held it to its own limit.
        if (info->declared_size > MAX_ROLE_FILE_BYTES && info->name != "manifest.json")
            return failure("Cursor package contains an oversized file");
    }
    // Each name in `seen` was found in `expected`, so a difference here can only mean that an
    // entry is missing.
    if (seen != expected)
        return failure("Cursor package is incomplete");
    return {};
}

}

std::optional<std::string> walk_entry_name(std::string_view name)
{
    if (name.find('\0') != std::string_view::npos)
        return std::nullopt;
    // A drive ("C:") or a UNC prefix ("\\server\share") is dropped, and so is a root.
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        name.remove_prefix(2);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the end so that the last component is pushed as well. Doubled separators
    // give empty parts, which the later loop skips.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || is_separator(name[i])) {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    // "\\server\share\roles\arrow.cur" splits into six parts, and skipping four leaves
    // "roles/arrow.cur". The cap keeps a shorter name such as "\\server" from starting past the
    // end.
    std::size_t first = 0;
    if (name.size() >= 2 && is_separator(name[0]) && is_separator(name[1]))
        first = std::min<std::size_t>(parts.size(), 4); // "", "", server, share
    std::vector<std::string_view> path;
    for (std::size_t i = first; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        if (part.empty() || part == ".")
            continue;
        // Goes up by dropping the last kept part: "roles/../manifest.json" becomes
        // "manifest.json". With nothing left to drop, as in "../manifest.json", the whole name is
        // refused, not clamped to the root.
        if (part == "..") {
            if (path.empty())
                return std::nullopt;
            path.pop_back();
            continue;
        }
        path.push_back(part);
    }
    std::string walked;
    for (auto part : path) {
        if (!walked.empty())
            walked += '/';
        walked += part;
    }
    // Empty, but not nullopt, for a name that holds only separators or dots, such as "/".
    return walked;
}

Result<VerifiedPackage> verify_cursor_package(InstallRequest const& request)
{
    TAMSI_TRY_VOID(check_request(request));
    // The digest is compared before the archive is opened, so libzip parses only bytes that match
    // the catalog's claim.
    if (hex_digest(sha256(request.package_bytes)) != request.package_sha256)
        return failure("Package checksum does not match");
    auto archive = ZipArchive::open(request.package_bytes);
    if (!archive)
        return failure("Invalid cursor package: " + archive.error());
    // Bounds the entry count before the walk, which opens every entry it reaches.
    if (archive->entry_count() > MAX_PACKAGE_ENTRIES)
        return failure("Cursor package contains too many files");
    RemoteManifest manifest = TAMSI_TRY(read_manifest(*archive));
    TAMSI_TRY_VOID(check_catalog_agreement(manifest, request));
    auto expected = TAMSI_TRY(expected_entries(manifest));
    TAMSI_TRY_VOID(walk_entries(*archive, expected));
    return VerifiedPackage { std::move(*archive), std::move(manifest) };
}

Result<std::vector<unsigned char>> read_role_file(ZipArchive const& archive, std::string const& role, RemoteManifestRole const& entry)
{
    auto index = archive.find_exact(entry.file);
    if (!index || !archive.check_readable(*index))
        return failure(fmt::format("Cursor package is missing {}", entry.file));
    auto bytes = archive.read(*index, MAX_ROLE_FILE_BYTES + 1);
    if (!bytes)
        return failure(fmt::format("Could not read {}: {}", entry.file, bytes.error()));
    // The size test catches the extra byte asked for above, so an oversized file gets the same
    // message as a wrong digest.
    if (bytes->size() > MAX_ROLE_FILE_BYTES || hex_digest(sha256(*bytes)) != entry.sha256)
        return failure(fmt::format("Cursor role checksum does not match: {}", role));
    return bytes;
}

Result<std::string> pack_fingerprint(FileReader const& reader, std::map<std::string, std::filesystem::path> const& files)
{
    // std::map orders its std::string keys by their bytes, shorter prefix first.
    Sha256Hasher hasher;
    unsigned char const zero[1] = { 0 };
    // Only the key and the content are hashed, not the path or extension. An author's
    // "Pointer.CUR" given for "arrow" and the staged "arrow.cur" therefore produce the same
    // fingerprint when their bytes are equal. The zero bytes mark where a key ends and where its
    // content ends.
    for (auto const& [role, path] : files) {
        auto content = TAMSI_TRY(read_file_naming_path(reader, path, MAX_ROLE_FILE_BYTES));
        hasher.update(role);
        hasher.update(zero);
        hasher.update(content);
        hasher.update(zero);
    }
    return hex_digest(hasher.finish());
}

}
