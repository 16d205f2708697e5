/*
 * Answers a lone --version itself and hands every other command line, without the program name, to
 * run_cli.
 */
#include "cli.hpp"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "tamsi-cursors-cli " << TAMSI_VERSION << '\n';
        return 0;
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return tamsi::run_cli(arguments, std::cin, std::cout, std::cerr);
}
