// A stand-in program for the process tests, run by them under Windows:
//   tool_double echo FILE ARG...   writes each ARG on a line of its own to FILE (UTF-8), atomically
//   tool_double fail CODE TEXT     writes TEXT to standard error, noise to standard output, exits CODE
//   tool_double flood SIZE         writes SIZE bytes to standard error, then exits 3
//   tool_double hang               never ends on its own
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(wchar_t const* text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}

void write_all(HANDLE handle, std::string const& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD count = 0;
        if (!WriteFile(handle, bytes.data() + written, static_cast<DWORD>(bytes.size() - written), &count, nullptr))
            return;
        written += count;
    }
}

}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    std::wstring mode = argv[1];
    if (mode == L"echo" && argc >= 3) {
        std::string lines;
        for (int index = 3; index < argc; ++index)
            lines += utf8(argv[index]) + "\n";
        std::wstring target = argv[2];
        std::wstring partial = target + L".partial";
        HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        write_all(file, lines);
        CloseHandle(file);
        return MoveFileW(partial.c_str(), target.c_str()) ? 0 : 1;
    }
    if (mode == L"fail" && argc == 4) {
        write_all(GetStdHandle(STD_OUTPUT_HANDLE), "this goes to standard output\r\n");
        write_all(GetStdHandle(STD_ERROR_HANDLE), utf8(argv[3]));
        return _wtoi(argv[2]);
    }
    if (mode == L"flood" && argc == 3) {
        write_all(GetStdHandle(STD_ERROR_HANDLE), std::string(static_cast<std::size_t>(_wtoi(argv[2])), 'x'));
        return 3;
    }
    if (mode == L"hang") {
        Sleep(INFINITE);
        return 0;
    }
    return 2;
}
