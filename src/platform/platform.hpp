#pragma once

#include "desktop.hpp"
#include "file_system.hpp"
#include "programs.hpp"
#include "registry_tool.hpp"

namespace tamsi {

// The seams of one system, made once where a program starts (native_platform, or a test's fake)
// and handed on one at a time: every part of the code takes only the seams it uses, so command
// bodies run the same against the real system, a temporary folder or a scripted fake in tests.
struct Platform {
    FileSystem const& files;
    Programs const& programs;
    Desktop const& desktop;
    RegistryTool const& registry;
};

// The path of `name` in the first folder of $PATH (colon-separated; relative folders are skipped)
// that holds such a file, or nothing. POSIX systems only.
std::optional<std::filesystem::path> find_program(Desktop const& desktop, FileReader const& files, std::string_view name);

// The seams of the system the program was built for. They hold no state and live as long as the
// program.
Platform native_platform();

// The identifier that names the app data folder.
inline constexpr char const APPLICATION_IDENTIFIER[] = "com.qorv.tamsi-cursors";

}
