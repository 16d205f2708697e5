// The JSON arguments of a call from the page. The first byte picks the command whose argument
// specs decode the rest, so every kind of argument (strings, 32- and 64-bit integers, Base64 bytes)
// meets every input.
#include "commands/command_args.hpp"
#include "commands/commands.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    auto commands = tamsi::command_table();
    auto const& command = commands[data[0] % commands.size()];
    std::string json(reinterpret_cast<char const*>(data + 1), size - 1);
    auto args = tamsi::decode_command_args(command.name, command.args, json);
    if (args) {
        // Every argument the body asks for is there with its type.
        for (auto const& spec : command.args) {
            switch (spec.type) {
            case tamsi::ArgType::String: (void)args->string(spec.key); break;
            case tamsi::ArgType::Int32: (void)args->int32(spec.key); break;
            case tamsi::ArgType::Uint64: (void)args->uint64(spec.key); break;
            case tamsi::ArgType::Bytes: (void)args->bytes(spec.key); break;
            }
        }
    }
    return 0;
}
