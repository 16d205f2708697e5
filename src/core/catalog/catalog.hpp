#pragma once

#include "file_system.hpp"
#include "library_rules.hpp"
#include "util/result.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// The largest catalog file read: a library of many thousand packs with their previews stays well below it.
inline constexpr std::uint64_t MAX_CATALOG_FILE_BYTES = 1ull << 30;

// The largest cursor file a pack of the library holds, whether downloaded, imported or converted
// from a theme; every read of a pack's cursor file is held to it.
inline constexpr std::size_t MAX_CURSOR_FILE_BYTES = 4194304;

// The largest Xcursor file that is read, or that a pack imported from a theme keeps: a real theme's
// largest animated cursor (dozens of steps at sizes up to 96 pixels and more) takes a few tens of
// megabytes.
inline constexpr std::size_t MAX_XCURSOR_FILE_BYTES = 64u << 20;

struct LocalRole {
    std::string file;
    std::string preview;
    std::string hover;
    std::array<std::uint16_t, 2> hotspot {};

    bool operator==(LocalRole const&) const = default;
};

struct LocalPack {
    std::string id;
    std::string name;
    std::string folder;
    std::string author;
    std::string author_url;
    std::optional<std::string> license;
    std::string fingerprint;
    std::string preview;
    // Any key is accepted when reading; kept sorted by key, which is also the order written.
    std::map<std::string, LocalRole> roles;
    bool user { false };

    bool operator==(LocalPack const&) const = default;
};

struct LocalCatalog {
    std::vector<LocalPack> packs;

    bool operator==(LocalCatalog const&) const = default;
};

enum class JsonStyle {
    Compact,
    // Two spaces per level, the catalog file's form.
    Pretty,
};

// Parses the JSON text of a LocalCatalog. Errors name the problem and its line and column.
Result<LocalCatalog> parse_local_catalog(std::string const& text);
std::string write_local_catalog(LocalCatalog const& catalog, JsonStyle style);

Result<std::filesystem::path> import_catalog_path(FileReader const& files);
// The catalog file's text, or nothing when there is no catalog file.
Result<std::optional<std::string>> read_imported_catalog_text(FileReader const& files);
// The same, mapped where the system can: for reading through once without a copy.
Result<std::optional<FileBytes>> map_imported_catalog(FileReader const& files);
Result<LocalCatalog> read_imported_catalog(FileReader const& files);

// "Invalid imported cursor catalog: {error}" for the JSON reader's error.
std::string invalid_catalog_message(std::string_view error);
Result<void> save_imported_catalog(FileSystem const& files, LocalCatalog const& catalog);

// Removes every record with the new record's id, then appends the new record.
void put_pack_record(std::vector<LocalPack>& packs, LocalPack pack);
// Stable sort by name, comparing with ASCII letters folded to lower case and bytes otherwise.
void sort_packs_by_name(std::vector<LocalPack>& packs);

}
