// Peak memory of decoding the arguments of an 8 MiB package: reads the JSON text from a file (made
// by this program when absent), decodes it, and prints the peak resident size against the text size.
#include "commands/commands.hpp"
#include "json_bytes.hpp"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <random>

namespace {

// ru_maxrss is a high-water mark, in KiB on Linux. It does not fall when memory is freed, so a
// later reading is at least as large as an earlier one.
long peak_kib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: args_memory FILE (made when absent)\n");
        return 2;
    }
    std::string path = argv[1];
    // Making the file and measuring it take two runs, because building the bytes and their text
    // would raise this process's peak before decoding began.
    if (!std::ifstream(path)) {
        std::mt19937 random(11);
        std::ofstream out(path, std::ios::binary);
        out << R"({"packId":"bench","expectedBytes":8388608,"packageSha256":")" << std::string(64, 'a') << R"(","manifestHash":")"
            << std::string(64, 'b') << R"(","fingerprint":")" << std::string(64, 'c') << R"(","packageBytes":)";
        std::vector<unsigned char> bytes(8388608);
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(random() % 256);
        out << tamsi::testing::json_byte_array(bytes) << "}";
        std::printf("wrote %s; run again to measure\n", path.c_str());
        return 0;
    }
    std::string json;
    {
        // Opening at the end makes tellg give the file size, so the string is sized once and
        // filled by a single read.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        json.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(json.data(), static_cast<std::streamsize>(json.size()));
    }
    // The text is already in memory here, so the ratio printed at the end covers the whole
    // process, text included, and not only what decoding added.
    long before = peak_kib();
    auto const* command = tamsi::find_command("install_remote_cursor_pack");
    auto args = tamsi::decode_command_args(command->name, command->args, json);
    if (!args) {
        std::fprintf(stderr, "%s\n", args.error().c_str());
        return 1;
    }
    long after = peak_kib();
    double text_mib = static_cast<double>(json.size()) / 1048576.0;
    std::printf("json text: %.1f MiB, package: %zu bytes\n", text_mib, args->bytes("packageBytes").size());
    std::printf("peak RSS before decoding: %.1f MiB, after: %.1f MiB (%.2fx the text)\n", static_cast<double>(before) / 1024.0,
        static_cast<double>(after) / 1024.0, static_cast<double>(after) / 1024.0 / text_mib);
    return 0;
}
