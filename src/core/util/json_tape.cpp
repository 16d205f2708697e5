/*
 * Turns JSON text into a flat list of tokens and reads typed values back from it. RapidJSON's
 * parser drives a handler that appends a token per event and stops the parse by returning false on
 * bad UTF-8 or too deep nesting. The tokenizer then reports such a stop, a parse error or leftover
 * text, with line and column. The reader moves one cursor over the finished tokens; its typed
 * reads take a token before checking its kind, so a failed read has still moved on. The tape holds
 * only a view of the source, which must outlive it for error positions to work.
 */
#include "json_tape.hpp"

#include "json_messages.hpp"
#include "utf8.hpp"

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <fmt/format.h>

namespace tamsi {

namespace {

// Keeps a reference to the parser's own stream, not a copy, because token offsets are taken from
// where that stream stands during each event.
class TapeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TapeBuilder> {
public:
    TapeBuilder(std::vector<JsonToken>& tokens, rapidjson::StringStream const& stream, char const* begin)
        : m_tokens(tokens)
        , m_stream(stream)
        , m_begin(begin)
    {
    }

    bool Null() { return mark(JsonKind::Null); }
    bool Bool(bool value)
    {
        push(JsonKind::Bool).boolean = value;
        return true;
    }
    bool Int(int value) { return Int64(value); }
    bool Uint(unsigned value) { return Uint64(value); }
    bool Int64(std::int64_t value)
    {
        // Keeps the rule that an Int token is negative, which read_unsigned relies on to refuse
        // one without looking at its value.
        if (value >= 0)
            return Uint64(static_cast<std::uint64_t>(value));
        push(JsonKind::Int).int_value = value;
        return true;
    }
    bool Uint64(std::uint64_t value)
    {
        push(JsonKind::Uint).uint_value = value;
        return true;
    }
    bool Double(double value)
    {
        push(JsonKind::Double).double_value = value;
        return true;
    }
    bool String(char const* text, rapidjson::SizeType length, bool) { return text_token(JsonKind::String, text, length); }
    bool Key(char const* text, rapidjson::SizeType length, bool) { return text_token(JsonKind::Key, text, length); }

    // Set when a string was refused for its encoding: the one-based position of its first character.
    std::size_t invalid_text_position() const { return m_invalid_text_position; }
    // Set when the nesting went deeper than any document of the product: where the refused level began.
    std::size_t too_deep_position() const { return m_too_deep_position; }
    bool StartObject() { return open(JsonKind::StartObject); }
    bool EndObject(rapidjson::SizeType) { return close(JsonKind::EndObject); }
    bool StartArray() { return open(JsonKind::StartArray); }
    bool EndArray(rapidjson::SizeType) { return close(JsonKind::EndArray); }

private:
    // The reader's own encoding check works a byte at a time and turns off its vectorised string
    // copy; checking each finished string here is several times faster on long ASCII data.
    bool text_token(JsonKind kind, char const* text, rapidjson::SizeType length)
    {
        // Pushed before the check because the offset must be taken during this event. A refused
        // string leaves a token without text, on a tape that tokenize_json then drops.
        JsonToken& token = push(kind);
        if (!is_valid_utf8(std::string_view(text, length))) {
            // A string's offset is at least 1, so 0 is free to mean that nothing was refused.
            m_invalid_text_position = token.offset;
            return false;
        }
        token.text.assign(text, length);
        return true;
    }

    bool mark(JsonKind kind)
    {
        push(kind);
        return true;
    }

    bool open(JsonKind kind)
    {
        JsonToken& token = push(kind);
        // With a limit of 128, the 128th nested level is accepted and the 129th stops the parse at
        // its opening bracket.
        if (++m_depth > MAX_JSON_DEPTH) {
            m_too_deep_position = token.offset;
            return false;
        }
        return true;
    }

    bool close(JsonKind kind)
    {
        --m_depth;
        return mark(kind);
    }

    // The returned reference holds only until the next push, which may move the vector's storage.
    JsonToken& push(JsonKind kind)
    {
        JsonToken& token = m_tokens.emplace_back();
        token.kind = kind;
        // The reader parses strings and numbers on a local copy of the stream, and the iterative
        // reader announces brackets and braces before it takes them, so during those events the stream
        // still stands at their first character; the other events come after their last one. Either
        // way the position names a character of the token (one-based).
        bool at_start = kind != JsonKind::Null && kind != JsonKind::Bool;
        // In `["x"]` the string event finds the stream at index 1, the opening quote, giving 2. In
        // `[null]` the event comes with the stream at index 5, past the word, giving 5, its last
        // letter.
        token.offset = static_cast<std::size_t>(m_stream.src_ - m_begin) + (at_start ? 1 : 0);
        return token;
    }

    std::vector<JsonToken>& m_tokens;
    rapidjson::StringStream const& m_stream;
    char const* m_begin;
    std::size_t m_invalid_text_position { 0 };
    std::size_t m_too_deep_position { 0 };
    std::size_t m_depth { 0 };
};

std::string_view parse_error_text(rapidjson::ParseErrorCode code, bool at_end)
{
    using namespace rapidjson;
    // An error at the end of the text is worded as an early end, whatever the parser called it:
    // `[1` lacks a bracket, but the message speaks of EOF.
    if (at_end && code != kParseErrorDocumentRootNotSingular)
        return "EOF while parsing a value";
    switch (code) {
    case kParseErrorDocumentEmpty:
        return "EOF while parsing a value";
    case kParseErrorDocumentRootNotSingular:
        return "trailing characters";
    case kParseErrorObjectMissName:
        return "key must be a string";
    case kParseErrorObjectMissColon:
        return "expected `:`";
    case kParseErrorObjectMissCommaOrCurlyBracket:
        return "expected `,` or `}`";
    case kParseErrorArrayMissCommaOrSquareBracket:
        return "expected `,` or `]`";
    case kParseErrorStringUnicodeEscapeInvalidHex:
    case kParseErrorStringEscapeInvalid:
        return "invalid escape";
    case kParseErrorStringUnicodeSurrogateInvalid:
        return "lone surrogate in hex escape";
    case kParseErrorStringMissQuotationMark:
        return "control character (\\u0000-\\u001F) found while parsing a string";
    case kParseErrorStringInvalidEncoding:
        return "invalid unicode code point";
    case kParseErrorNumberTooBig:
        return "number out of range";
    case kParseErrorNumberMissFraction:
    case kParseErrorNumberMissExponent:
        return "invalid number";
    default:
        return "expected value";
    }
}

std::string describe_unexpected(JsonToken const& token)
{
    switch (token.kind) {
    case JsonKind::Null:
        return std::string(JSON_NULL);
    case JsonKind::Bool:
        return json_boolean(token.boolean);
    case JsonKind::Int:
        return json_integer(token.int_value);
    case JsonKind::Uint:
        return json_integer(token.uint_value);
    case JsonKind::Double:
        return json_floating_point(token.double_value);
    case JsonKind::String:
    case JsonKind::Key:
        return json_string(token.text);
    case JsonKind::StartObject:
    case JsonKind::EndObject:
        return std::string(JSON_MAP);
    case JsonKind::StartArray:
    case JsonKind::EndArray:
        return std::string(JSON_SEQUENCE);
    }
    return "value";
}

}

std::string json_position(std::string_view source, std::size_t offset)
{
    offset = std::min(offset, source.size());
    std::string_view before = source.substr(0, offset);
    auto line = 1 + std::count(before.begin(), before.end(), '\n');
    auto line_start = before.rfind('\n');
    auto column = line_start == std::string_view::npos ? offset : offset - line_start - 1;
    return fmt::format("line {} column {}", line, column);
}

Result<JsonTape> tokenize_json(std::string const& source)
{
    JsonTape tape;
    tape.source = source;
    rapidjson::StringStream stream(source.c_str());
    TapeBuilder builder(tape.tokens, stream, source.c_str());
    rapidjson::Reader reader;
    // The iterative parser keeps its own stack, so no input can exhaust the thread's.
    rapidjson::ParseResult result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, builder);
    // These two come before the general error: when the handler returns false, RapidJSON reports
    // only that parsing was terminated, which parse_error_text would word as "expected value" or
    // as an early end.
    if (builder.too_deep_position() != 0)
        return failure(fmt::format("recursion limit exceeded at {}", json_position(source, builder.too_deep_position())));
    if (builder.invalid_text_position() != 0)
        return failure(fmt::format("invalid unicode code point at {}", json_position(source, builder.invalid_text_position())));
    if (result.IsError()) {
        bool at_end = result.Offset() >= source.size();
        std::size_t position = at_end ? source.size() : result.Offset() + 1;
        return failure(fmt::format("{} at {}", parse_error_text(result.Code(), at_end), json_position(source, position)));
    }
    // The reader stops at a NUL byte as if the text ended there; anything after it is trailing.
    std::size_t consumed = static_cast<std::size_t>(stream.src_ - source.c_str());
    // For `true`, a NUL and `x`, 4 of 6 bytes are consumed and the message names column 5, the NUL
    // itself.
    if (consumed != source.size())
        return failure(fmt::format("trailing characters at {}", json_position(source, consumed + 1)));
    return tape;
}

// The cursor must stand on a value: a key counts as a scalar here, so only the key would be
// skipped. For `[1,[2]]` the depth runs 1, 1, 2, 2, 1, 0 and the loop ends on the outer bracket. A
// scalar leaves it at 0 and ends after one token.
void JsonReader::skip_value()
{
    int depth = 0;
    do {
        switch (next().kind) {
        case JsonKind::StartObject:
        case JsonKind::StartArray:
            ++depth;
            break;
        case JsonKind::EndObject:
        case JsonKind::EndArray:
            --depth;
            break;
        default:
            break;
        }
    } while (depth > 0);
}

std::string JsonReader::error_at(JsonToken const& token, std::string_view message) const
{
    return fmt::format("{} at {}", message, json_position(m_tape.source, token.offset));
}

std::string JsonReader::invalid_type(JsonToken const& token, std::string_view expected) const
{
    return error_at(token, invalid_json_type(describe_unexpected(token), expected));
}

Result<void> JsonReader::expect_start_object(std::string_view expected)
{
    JsonToken& token = next();
    if (token.kind != JsonKind::StartObject)
        return failure(invalid_type(token, expected));
    return {};
}

Result<void> JsonReader::expect_start_array(std::string_view expected)
{
    JsonToken& token = next();
    if (token.kind != JsonKind::StartArray)
        return failure(invalid_type(token, expected));
    return {};
}

Result<std::string> JsonReader::read_string()
{
    JsonToken& token = next();
    if (token.kind != JsonKind::String)
        return failure(invalid_type(token, "a string"));
    // Moves the text out of the tape, so the same token can't be read again or quoted in a later
    // message.
    return std::move(token.text);
}

Result<bool> JsonReader::read_bool()
{
    JsonToken& token = next();
    if (token.kind != JsonKind::Bool)
        return failure(invalid_type(token, "a boolean"));
    return token.boolean;
}

Result<std::uint64_t> JsonReader::read_unsigned(std::uint64_t max, std::string_view type_name)
{
    JsonToken& token = next();
    // An integer outside the range is of the right kind, so it gets the "invalid value" wording:
    // with a maximum of 255, both -1 and 300 land here, while 1.5 or "x" falls through to "invalid
    // type".
    if (token.kind == JsonKind::Int || (token.kind == JsonKind::Uint && token.uint_value > max))
        return failure(error_at(token, invalid_json_value(describe_unexpected(token), type_name)));
    if (token.kind != JsonKind::Uint)
        return failure(invalid_type(token, type_name));
    return token.uint_value;
}

}
