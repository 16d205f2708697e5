#include "installed_themes.hpp"
#include "theme_files.hpp"

#include "util/utf8.hpp"

#include <algorithm>
#include <set>

namespace tamsi {

namespace {

// A name that index.theme's Inherits and every desktop tool take as one theme name.
bool usable_theme_name(std::string_view name)
{
    if (name.empty() || name.starts_with('.') || name == "default" || !is_valid_utf8(name))
        return false;
    return std::ranges::none_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ',' || c == ';'; });
}

// The index's Name, when it is one line of UTF-8.
std::optional<std::string> display_name(std::optional<std::string> const& index)
{
    if (!index)
        return std::nullopt;
    auto name = ini_value(*index, "Icon Theme", "Name");
    if (!name || name->empty() || !is_valid_utf8(*name) || single_line(*name) != *name)
        return std::nullopt;
    return name;
}

}

std::vector<InstalledTheme> find_installed_themes(FileReader const& files, DesktopFolders const& folders, std::optional<std::string> const& active)
{
    std::vector<InstalledTheme> themes;
    std::set<std::string, std::less<>> seen;
    for (auto const& search_folder : folders.theme_search_folders()) {
        auto entries = files.list_directory(search_folder);
        if (!entries)
            continue;
        auto folder_text = utf8_from_path(search_folder);
        if (!is_valid_utf8(folder_text))
            continue;
        for (auto const& entry : *entries) {
            auto id = utf8_from_path(entry.filename());
            if (!usable_theme_name(id) || seen.contains(id))
                continue;
            // Followed: a theme folder, or its cursors/, may be a link. A link in a loop or to
            // nothing has no kind and is passed over.
            if (files.file_kind(entry / "cursors", LinkHandling::Follow) != FileKind::Directory)
                continue;
            auto read = files.read_file(entry / "index.theme", MAX_SETTINGS_FILE_BYTES);
            std::optional<std::string> index;
            if (read)
                index = std::move(*read);
            if (written_by_this_program(index))
                continue;
            seen.insert(id);
            bool is_active = id == active;
            themes.push_back({ id, display_name(index).value_or(id), utf8_from_path(entry), is_active });
        }
    }
    std::ranges::sort(themes, [](InstalledTheme const& a, InstalledTheme const& b) {
        auto left = lower_ascii(a.name), right = lower_ascii(b.name);
        return left != right ? left < right : a.id < b.id;
    });
    return themes;
}

}
