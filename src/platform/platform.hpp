#pragma once

#include "util/result.hpp"

#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace tamsi {

// Everything the operating system does for the core goes through this seam, so command bodies run
// the same against the real system, a temporary folder or a scripted fake in tests.
class Platform {
public:
    virtual ~Platform() = default;

    // The per-user app data folder joined with the application identifier. Resolved on every call:
    // nothing caches it. The error is the path service's own text.
    virtual Result<std::filesystem::path> app_data_folder() const = 0;

    // Writes `bytes` to `path` (created or truncated) and flushes them to the disk before returning,
    // so that a rename that follows never exposes a file with missing content after a crash.
    // The error is the operating system's text ("... (os error N)").
    // The whole content of a file. The error is the operating system's text.
    virtual Result<std::string> read_file(std::filesystem::path const& path) const = 0;

    virtual Result<void> write_file_durably(std::filesystem::path const& path, std::span<char const> bytes) const = 0;
};

// The implementation for the system the program was built for.
std::unique_ptr<Platform> make_native_platform();

// The identifier that names the app data folder.
inline constexpr char const APPLICATION_IDENTIFIER[] = "com.qorv.tamsi-cursors";

}
