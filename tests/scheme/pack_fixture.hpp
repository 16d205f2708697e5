#pragma once

#include "catalog/catalog.hpp"
#include "catalog/roles.hpp"
#include "temp_folder.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi::testing {

inline std::vector<std::string_view> role_keys(bool with_optional_roles)
{
    std::vector<std::string_view> keys;
    for (auto const& role : role_table) {
        if (role.required || with_optional_roles)
            keys.push_back(role.key);
    }
    return keys;
}

// The record of a pack in `root`/`folder` with a file key + ".cur" for each of `keys`; the files
// are written too. Applying never decodes them, so their content is a placeholder.
inline LocalPack write_pack(std::filesystem::path const& root, std::string const& id, std::string const& folder, std::vector<std::string_view> const& keys)
{
    LocalPack pack;
    pack.id = id;
    pack.name = "Pack " + id;
    pack.folder = folder;
    for (auto key : keys) {
        std::string file = std::string(key) + ".cur";
        pack.roles[std::string(key)].file = file;
        write_text_file(root / path_from_utf8(folder) / path_from_utf8(file), "cursor");
    }
    return pack;
}

}
