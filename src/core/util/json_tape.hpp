#pragma once

#include "result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// One JSON document flattened into its tokens, in document order. Typed readers walk it with
// JsonReader, which gives them pull-style access and messages that name the line and column.
enum class JsonKind : std::uint8_t {
    Null,
    Bool,
    Int,    // a negative integer
    Uint,   // a non-negative integer
    Double, // a number with a fraction or exponent, or too large for 64 bits
    String,
    Key,
    StartObject,
    EndObject,
    StartArray,
    EndArray,
};

struct JsonToken {
    JsonKind kind {};
    bool boolean {};
    std::int64_t int_value {};
    std::uint64_t uint_value {};
    double double_value {};
    std::string text;
    // One-based offset in the source text of a character of the token, for the line and column of
    // messages: the first character of a string, key or number, the last of any other token.
    std::size_t offset {};
};

struct JsonTape {
    std::string_view source;
    std::vector<JsonToken> tokens;
};

// The deepest nesting of objects and arrays that a document may have: far above what any of the
// product's documents needs (a catalog is five levels deep), far below what could exhaust memory.
inline constexpr std::size_t MAX_JSON_DEPTH = 128;

// Tokenizes one JSON value. Leading and trailing whitespace is allowed, anything else after the
// value is refused, and so is nesting deeper than MAX_JSON_DEPTH. Strings must be valid UTF-8. Errors read like "expected value at line 1 column 1".
Result<JsonTape> tokenize_json(std::string const& source);

// "line L column C" for the character at a one-based offset in a source text (0 for an empty text).
std::string json_position(std::string_view source, std::size_t offset);

class JsonReader {
public:
    explicit JsonReader(JsonTape& tape)
        : m_tape(tape)
    {
    }

    JsonToken& peek() { return m_tape.tokens[m_next]; }
    JsonToken& next() { return m_tape.tokens[m_next++]; }
    // Skips one whole value (scalar, object or array) starting at the next token.
    void skip_value();

    // "{message} at line L column C" for the given token.
    std::string error_at(JsonToken const& token, std::string_view message) const;
    // "invalid type: string \"x\", expected {expected}" at the given token.
    std::string invalid_type(JsonToken const& token, std::string_view expected) const;

    Result<void> expect_start_object(std::string_view expected);
    Result<void> expect_start_array(std::string_view expected);
    Result<std::string> read_string();
    Result<bool> read_bool();
    // An integer within [0, max]; `type_name` names the type in messages ("u16", "u8").
    Result<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view type_name);

private:
    JsonTape& m_tape;
    std::size_t m_next { 0 };
};

// Reads one JSON object whose every member is handed to `read_value` with its key. A key given
// twice is handed twice (as a map keeps the last value).
template <class ReadValue>
Result<void> read_json_map(JsonReader& reader, ReadValue&& read_value)
{
    TAMSI_TRY_VOID(reader.expect_start_object("a map"));
    for (;;) {
        JsonToken& key = reader.next();
        if (key.kind == JsonKind::EndObject)
            return {};
        std::string name = std::move(key.text);
        TAMSI_TRY_VOID(read_value(std::move(name)));
    }
}

}
