#include "decode_command.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

namespace {

constexpr char const* MODULE_FILE = "tamsi-cursors-cli-commands.so";

// Every subcommand but decode: the commands module beside this executable runs it.
int run_in_commands_module(int argc, char** argv)
{
    std::error_code error;
    auto module = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / MODULE_FILE;
    if (error) {
        std::cerr << "tamsi-cursors-cli: could not find its commands module " << MODULE_FILE << ": " << error.message() << '\n';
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
    return run_in_commands_module(argc, argv);
}
