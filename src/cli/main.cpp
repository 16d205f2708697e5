#include "cli.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return tamsi::run_cli(arguments, std::cin, std::cout, std::cerr);
}
