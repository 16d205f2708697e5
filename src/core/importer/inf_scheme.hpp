#pragma once

#include "file_system.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tamsi {

// The largest Install.inf read; real ones are a few kilobytes.
inline constexpr std::uint64_t MAX_INF_FILE_BYTES = 1u << 20;

// One Install.inf cursor scheme: its name and, per role key, the canonical path of its file.
struct InfScheme {
    std::filesystem::path inf_path;
    std::string name;
    std::map<std::string, std::filesystem::path> role_files;
    // Files the pack keeps beside its role files, each copied whole: the path in the pack's folder
    // (one or two components) and the canonical path of the file to copy.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> kept_files;
};

// Every file with the extension "inf" (any case) below `root`, a canonical folder, in the order the
// scan meets them. Each real folder is scanned once; folders that lead outside root are skipped.
Result<std::vector<std::filesystem::path>> find_inf_files(FileReader const& files, std::filesystem::path const& root);

// Reads one scheme. Role files must be ".cur" or ".ani" files inside `root`.
Result<InfScheme> read_inf_scheme(FileReader const& files, std::filesystem::path const& inf_path, std::filesystem::path const& root);

// The [Strings] section of an .inf text: keys lower-cased in ASCII, values unquoted.
std::map<std::string, std::string> read_inf_strings(std::string const& text);

// The bytes of an .inf file as UTF-8: UTF-16 LE after an FF FE mark, else UTF-8 (an EF BB BF mark
// skipped), ill-formed sequences becoming U+FFFD.
std::string decode_inf_text(std::string_view bytes);

}
