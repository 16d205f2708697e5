#include "cli.hpp"

#include <iostream>

// The entry point of the commands module, looked up by name by the executable (main.cpp). Only C
// types cross: the module has its own copy of the C++ runtime, and its own standard streams.
extern "C" __attribute__((visibility("default"))) int tamsi_cli_main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return tamsi::run_cli(arguments, std::cin, std::cout, std::cerr);
}
