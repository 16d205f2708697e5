#pragma once

#include "util/result.hpp"

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tamsi {

enum class ArgType {
    String,
    Int32,
    Uint64,
    // Bytes, as a JSON array of integers 0 to 255, one element per byte. A string (Base64 text or
    // any other) is refused.
    Bytes,
};

struct ArgSpec {
    std::string_view key;
    ArgType type;
};

using ArgValue = std::variant<std::string, std::int32_t, std::uint64_t, std::vector<unsigned char>>;

// The ArgType a member of a command's argument record is decoded as.
template <class Value>
constexpr ArgType arg_type_of()
{
    if constexpr (std::same_as<Value, std::string>)
        return ArgType::String;
    else if constexpr (std::same_as<Value, std::int32_t>)
        return ArgType::Int32;
    else if constexpr (std::same_as<Value, std::uint64_t>)
        return ArgType::Uint64;
    else {
        static_assert(std::same_as<Value, std::vector<unsigned char>>, "an argument is a std::string, an std::int32_t, an std::uint64_t or bytes");
        return ArgType::Bytes;
    }
}

// The decoded arguments of one call, each of the type its spec names.
class CommandArgs {
public:
    void set(std::string_view key, ArgValue value) { m_values.emplace_back(key, std::move(value)); }

    std::string& string(std::string_view key) { return std::get<std::string>(find(key)); }
    std::int32_t int32(std::string_view key) { return std::get<std::int32_t>(find(key)); }
    std::uint64_t uint64(std::string_view key) { return std::get<std::uint64_t>(find(key)); }
    std::vector<unsigned char>& bytes(std::string_view key) { return std::get<std::vector<unsigned char>>(find(key)); }
    // The value moved out, for a record of the arguments.
    template <class Value>
    Value take(std::string_view key) { return std::move(std::get<Value>(find(key))); }

private:
    // The decoder guarantees that every key of the command's specs is present with its type, so a
    // body asking for one of them always finds it.
    ArgValue& find(std::string_view key);

    std::vector<std::pair<std::string_view, ArgValue>> m_values;
};

// Decodes the JSON object of a call's arguments by streaming, with no document node per value. Keys
// not in `specs` are ignored. Errors read "invalid args `{key}` for command `{command}`: {reason}".
Result<CommandArgs> decode_command_args(std::string_view command, std::span<ArgSpec const> specs, std::string const& json);

}
