#include "decode_command.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

namespace {

constexpr char const* MODULE_FILE = "tamsi-cursors-cli-commands.so";

// The commands module's folder relative to the executable's when installed (TAMSI_CLI_MODULE_DIR,
// from the install layout); in a build tree the module lies beside the executable instead.
std::filesystem::path module_path(std::filesystem::path const& folder)
{
    auto installed = (folder / TAMSI_CLI_MODULE_DIR / MODULE_FILE).lexically_normal();
    if (::access(installed.c_str(), F_OK) == 0)
        return installed;
    auto beside = folder / MODULE_FILE;
    if (::access(beside.c_str(), F_OK) == 0)
        return beside;
    return {};
}

// Every subcommand but decode: the commands module runs it.
int run_in_commands_module(int argc, char** argv)
{
    std::error_code error;
    auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error) {
        std::cerr << "tamsi-cursors-cli: could not find its commands module " << MODULE_FILE << ": " << error.message() << '\n';
        return 1;
    }
    auto module = module_path(folder);
    if (module.empty()) {
        std::cerr << "tamsi-cursors-cli: could not find its commands module " << MODULE_FILE << " in "
                  << (folder / TAMSI_CLI_MODULE_DIR).lexically_normal().string() << " or " << folder.string() << '\n';
        return 1;
    }
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = handle ? reinterpret_cast<int (*)(int, char**)>(dlsym(handle, "tamsi_cli_main")) : nullptr;
    if (!entry) {
        std::cerr << "tamsi-cursors-cli: could not load its commands from " << module.string() << ": " << dlerror() << '\n';
        return 1;
    }
    return entry(argc, argv);
}

}

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string_view(argv[1]) == "decode") {
        std::vector<std::string> arguments(argv + 2, argv + argc);
        return tamsi::run_decode(arguments, std::cout, std::cerr);
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "tamsi-cursors-cli " << TAMSI_VERSION << '\n';
        return 0;
    }
    return run_in_commands_module(argc, argv);
}
