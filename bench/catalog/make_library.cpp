// Writes a library catalog for the whole-process benchmarks: PACKS packs × 17 roles whose previews,
// hover images and hotspots are those that import stores for the real cursor files under CURSORS
// (decoded here with the same decoder), written in the catalog file's own form.
// Run: make_library DATA_HOME PACKS CURSORS
// The catalog lands at DATA_HOME/com.qorv.tamsi-cursors/user-cursors.json, where the command-line
// tool finds it with XDG_DATA_HOME=DATA_HOME.
#include "catalog/catalog.hpp"
#include "catalog/roles.hpp"
#include "cursor/cursor.hpp"
#include "util/digest.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

using namespace tamsi;

struct Cursor {
    std::string file;
    DecodedCursor decoded;
};

std::vector<Cursor> decode_folder(std::filesystem::path const& folder)
{
    std::vector<std::filesystem::path> paths;
    for (auto const& item : std::filesystem::recursive_directory_iterator(folder)) {
        auto extension = item.path().extension().string();
        if (item.is_regular_file() && (extension == ".cur" || extension == ".ani"))
            paths.push_back(item.path());
    }
    // Directory order differs between file systems; the library should not.
    std::ranges::sort(paths);
    std::vector<Cursor> cursors;
    for (auto const& path : paths) {
        std::ifstream stream(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        auto decoded = decode_cursor_bytes(std::as_bytes(std::span(bytes)), path.filename().string());
        if (decoded)
            cursors.push_back({ path.filename().string(), std::move(*decoded) });
    }
    return cursors;
}

// Names as users give them: mostly plain, some with accents, quotation marks or other scripts.
std::string pack_name(int index)
{
    static constexpr char const* STYLES[] = { "Breeze", "Capitaine", "Materia", "Pixel", "Neon \"Glow\"", "Élan", "Ветер", "桜", "Modern\\Inverted", "Telegram" };
    return std::string(STYLES[index % std::size(STYLES)]) + " " + std::to_string(index);
}

}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: make_library DATA_HOME PACKS CURSORS\n";
        return 2;
    }
    std::filesystem::path data_home = argv[1];
    int pack_count = std::stoi(argv[2]);
    auto cursors = decode_folder(argv[3]);
    if (cursors.empty()) {
        std::cerr << "make_library: no cursor file decoded under " << argv[3] << '\n';
        return 1;
    }

    LocalCatalog catalog;
    std::size_t next = 0;
    for (int i = 0; i < pack_count; ++i) {
        LocalPack pack;
        pack.name = pack_name(i);
        pack.id = "imported-" + std::to_string(i) + "-" + std::to_string(1000003u * static_cast<unsigned>(i) % 65521u);
        pack.folder = pack.id;
        pack.author = i % 3 == 0 ? "Imported" : "Author " + std::to_string(i % 41);
        pack.author_url = i % 3 == 0 ? "" : "https://example.org/creators/" + std::to_string(i % 41);
        if (i % 4 != 0)
            pack.license = "CC BY-SA 4.0";
        pack.fingerprint = hex_digest(sha256(std::span<unsigned char const>(reinterpret_cast<unsigned char const*>(pack.id.data()), pack.id.size())));
        pack.user = true;
        for (auto const& role : role_table) {
            Cursor const& cursor = cursors[next++ % cursors.size()];
            pack.roles[std::string(role.key)] = { "cursors/" + cursor.file, cursor.decoded.preview, cursor.decoded.hover, cursor.decoded.hotspot };
        }
        pack.preview = pack.roles.at("arrow").preview;
        catalog.packs.push_back(std::move(pack));
    }
    sort_packs_by_name(catalog.packs);

    auto folder = data_home / "com.qorv.tamsi-cursors";
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / "user-cursors.json", std::ios::binary);
    out << write_local_catalog(catalog, JsonStyle::Pretty);
    if (!out) {
        std::cerr << "make_library: could not write " << (folder / "user-cursors.json").string() << '\n';
        return 1;
    }
    return 0;
}
