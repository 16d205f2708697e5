#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tamsi::testing {

// One entry of an archive a test builds, stored exactly as given: names may climb, links may lead
// anywhere, and devices are what the archive says they are.
struct ArchiveItem {
    enum class Kind {
        File,
        Directory,
        SymbolicLink,
        HardLink,
        CharacterDevice,
        Pipe,
    };
    std::string name;
    Kind kind { Kind::File };
    // A file's content, or a link's target.
    std::string data;
};

enum class ArchiveKind {
    Zip,
    TarGz,
    TarXz,
    TarBz2,
};

// The file name ending of each kind: ".zip", ".tar.gz", ...
std::string archive_suffix(ArchiveKind kind);

// Writes the items as an archive of `kind` at `path`.
void write_archive(std::filesystem::path const& path, ArchiveKind kind, std::vector<ArchiveItem> const& items);

// Every file below `folder` as archive items under `prefix`, symbolic links kept as links.
std::vector<ArchiveItem> folder_items(std::filesystem::path const& folder, std::string const& prefix);

}
