#include "cli.hpp"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "windows_support.hpp"
#endif

namespace {

int run(std::vector<std::string> const& arguments)
{
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::cout << "tamsi-cursors-cli " << TAMSI_VERSION << '\n';
        return 0;
    }
    return tamsi::run_cli(arguments, std::cin, std::cout, std::cerr);
}

}

#ifdef _WIN32
// The arguments come as UTF-16, so paths outside the ANSI code page reach the commands whole.
int wmain(int argc, wchar_t** argv)
{
    // Bytes in and out as they are: the replies are UTF-8 and the packages binary.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index)
        arguments.push_back(tamsi::windows::utf8_from_wide(argv[index]));
    return run(arguments);
}
#else
int main(int argc, char** argv)
{
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
