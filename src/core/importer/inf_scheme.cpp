/*
 * Turns Install.inf files into InfScheme values that import_scheme can copy into the library.
 * find_inf_files walks a folder tree for candidates; read_inf_scheme then takes one of them
 * through decode_inf_text and read_inf_strings, and looks up each role's keys in the resulting
 * map. Both the walk and the role lookup compare canonical paths with `root`, so links and ".."
 * cannot lead a scheme to files outside it.
 */
#include "inf_scheme.hpp"

#include "catalog/library_rules.hpp"
#include "catalog/roles.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>

namespace tamsi {

namespace {

// The result is a view into the caller's buffer and lives no longer than that. Stripping '\r' is
// what makes CRLF files work, since read_inf_strings splits at '\n' only.
std::string_view trim(std::string_view text)
{
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool has_extension(std::filesystem::path const& path, std::initializer_list<std::string_view> extensions)
{
    std::string extension = lower_extension(utf8_from_path(path.filename()));
    return !extension.empty() && std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// Depth-first; `scanned` is shared by the whole recursion and holds canonical paths, which is what
// ends a cycle of links. One unreadable folder fails the entire scan.
Result<void> scan_folder(FileReader const& files, std::filesystem::path const& folder, std::filesystem::path const& root,
    std::set<std::filesystem::path>& scanned, std::vector<std::filesystem::path>& found)
{
    auto canonical = files.canonical_path(folder);
    if (!canonical)
        return failure(fmt::format("Could not read {}: {}", shown_path(folder), canonical.error()));
    // A link out of the picked folder, or a folder reached before through another link.
    if (!path_lies_under(canonical->path, root) || !scanned.insert(canonical->path).second)
        return {};
    auto entries = files.list_directory(folder);
    if (!entries)
        return failure(fmt::format("Could not scan {}: {}", shown_path(folder), entries.error()));
    for (auto const& path : *entries) {
        // Links are followed here, and the recursive call decides whether the target may be
        // scanned. Testing for a folder first means one named "x.inf" is entered, not reported.
        if (files.file_kind(path, LinkHandling::Follow) == FileKind::Directory)
            TAMSI_TRY_VOID(scan_folder(files, path, root, scanned, found));
        else if (has_extension(path, { "inf" }))
            found.push_back(path);
    }
    return {};
}

// The role's file: the value joined onto the base folder, else a file of the value's last name
// in the base folder itself, compared without ASCII case. Nothing when neither exists or the file
// lies outside root or is not a cursor file.
std::optional<std::filesystem::path> resolve_role_file(FileReader const& files, std::string value, std::filesystem::path const& base,
    std::filesystem::path const& root)
{
    // Makes `Sub\Arrow.CUR` split into components on every platform. If that path is no regular
    // file, the last name "arrow.cur" is searched for in `base`, where "ARROW.cur" would match.
    std::replace(value.begin(), value.end(), '\\', '/');
    auto candidate = base / path_from_utf8(value);
    if (files.file_kind(candidate, LinkHandling::Follow) != FileKind::RegularFile) {
        std::string last = lower_ascii(value.substr(value.rfind('/') == std::string::npos ? 0 : value.rfind('/') + 1));
        // A folder that cannot be listed has no such file.
        auto entries = files.list_directory(base).value_or(std::vector<std::filesystem::path> {});
        auto match = std::ranges::find_if(entries, [&](std::filesystem::path const& entry) {
            return lower_ascii(utf8_from_path(entry.filename())) == last && files.file_kind(entry, LinkHandling::Follow) == FileKind::RegularFile;
        });
        if (match == entries.end())
            return std::nullopt;
        candidate = *match;
    }
    // An absolute value replaces `base` when joined, and ".." can climb, so the check against
    // `root` needs the resolved path. The extension is the target's too: a link "a.cur" to a text
    // file is refused.
    auto canonical = files.canonical_path(candidate);
    if (!canonical || !path_lies_under(canonical->path, root) || !has_extension(canonical->path, { "cur", "ani" }))
        return std::nullopt;
    return canonical->path;
}

}

std::string decode_inf_text(std::string_view bytes)
{
    // Without the casts, a signed char holding 0xFF would compare as -1 and the mark would never
    // match.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return utf8_from_utf16le(bytes.substr(2));
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    return utf8_lossy(bytes);
}

std::map<std::string, std::string> read_inf_strings(std::string const& text)
{
    std::map<std::string, std::string> strings;
    bool in_strings = false;
    std::size_t start = 0;
    // With `<=`, a last line without '\n' ends the loop too: for "ab", `end` is 2 and `start`
    // becomes 3, past the size.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line = trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // Any other section header switches collecting off; a second [Strings] section adds to
            // the same map.
            in_strings = lower_ascii(line.substr(1, line.size() - 2)) == "strings";
            continue;
        }
        if (!in_strings || line.starts_with(';'))
            continue;
        // Only the first '=' splits, so `SCHEME_NAME = "A = B"` gives the key "scheme_name" and
        // the value `A = B`.
        auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view value = trim(line.substr(equals + 1));
        while (!value.empty() && value.front() == '"')
            value.remove_prefix(1);
        while (!value.empty() && value.back() == '"')
            value.remove_suffix(1);
        // A repeated key keeps its last value, also when the spellings differ in case. Lookups
        // must use lower-case keys.
        strings.insert_or_assign(lower_ascii(trim(line.substr(0, equals))), std::string(trim(value)));
    }
    return strings;
}

Result<std::vector<std::filesystem::path>> find_inf_files(FileReader const& files, std::filesystem::path const& root)
{
    std::set<std::filesystem::path> scanned;
    std::vector<std::filesystem::path> found;
    TAMSI_TRY_VOID(scan_folder(files, root, root, scanned, found));
    return found;
}

Result<InfScheme> read_inf_scheme(FileReader const& files, std::filesystem::path const& inf_path, std::filesystem::path const& root)
{
    auto bytes = TAMSI_TRY(read_file_naming_path(files, inf_path, MAX_INF_FILE_BYTES));
    auto strings = read_inf_strings(decode_inf_text(bytes));
    auto base = inf_path.parent_path();

    // `kept_files` stays empty, so a pack from an .inf file holds only its role files.
    InfScheme scheme;
    scheme.inf_path = inf_path;
    for (auto const& role : role_table) {
        // The first key present decides, even when its file turns out unusable.
        std::optional<std::filesystem::path> file;
        for (auto key : role.inf_keys) {
            if (auto value = strings.find(std::string(key)); value != strings.end()) {
                file = resolve_role_file(files, value->second, base, root);
                break;
            }
        }
        // An optional role without a usable file is just left out of the map. import_scheme looks
        // up "arrow" unconditionally, so it counts on that role being present.
        if (file)
            scheme.role_files.emplace(std::string(role.key), std::move(*file));
        else if (role.required)
            return failure(fmt::format("{} is missing {}", shown_path(inf_path), role.key));
    }

    // The name feeds the pack id: two schemes with the same name and id root get the same id, and
    // the later import replaces the earlier. A key present with an empty value still wins over the
    // folder's name.
    if (auto name = strings.find("scheme_name"); name != strings.end()) {
        scheme.name = name->second;
    } else {
        std::string folder_name = utf8_from_path(base.filename());
        scheme.name = !folder_name.empty() && is_valid_utf8(folder_name) ? folder_name : "Imported cursor pack";
    }
    return scheme;
}

}
