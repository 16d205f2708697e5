#pragma once

#include "ini_file.hpp"

#include <map>
#include <optional>
#include <string>

namespace tamsi {

// Which of a target's keys: the theme's or the size's.
enum class CursorKey { Theme, Size };

// The cursor lines of the targets' files: as they were read (`records`, by target name, for the
// files that exist), or a value for every file that exists.
struct SettingsFilesState {
    std::map<std::string, IniKeyRecord> records;
    std::optional<std::string> value;

    bool operator==(SettingsFilesState const&) const = default;
};

}
