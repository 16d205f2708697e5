// An Install.inf from a downloaded folder, read as the import reads it: from a real folder that
// holds the script beside a few cursor files and a subfolder, so that every value the script gives
// is resolved against the file system, links out of the folder included.
#include "catalog/library_rules.hpp"
#include "importer/inf_scheme.hpp"
#include "platform.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct Folder {
    tamsi::Platform platform = tamsi::native_platform();
    std::filesystem::path root;
    std::filesystem::path inf;

    Folder()
    {
        // Memory-backed when there is one: the script is written once per input.
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        root = base / ("tamsi-inf-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "scheme" / "Sub");
        for (char const* name : { "scheme/arrow.cur", "scheme/Busy.ANI", "scheme/Sub/text.cur", "scheme/readme.txt", "outside.cur" })
            std::ofstream(root / name) << "x";
        std::filesystem::create_symlink("../outside.cur", root / "scheme" / "link.cur");
        root = std::filesystem::canonical(root);
        inf = root / "scheme" / "Install.inf";
    }
    ~Folder() { std::filesystem::remove_all(root); }
};

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static Folder folder;
    {
        std::ofstream out(folder.inf, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
        if (!out)
            std::abort();
    }
    auto scheme = tamsi::read_inf_scheme(folder.platform.files, folder.inf, folder.root / "scheme");
    if (scheme) {
        // Every role file the reader accepts is a cursor file inside the picked folder.
        for (auto const& [role, path] : scheme->role_files) {
            if (!tamsi::path_lies_under(path, folder.root / "scheme"))
                std::abort();
        }
    }
    return 0;
}
