#include "command_args.hpp"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "util/json_messages.hpp"

#include <fmt/format.h>
#include <limits>
#include <optional>

namespace tamsi {

ArgValue& CommandArgs::find(std::string_view key)
{
    for (auto& [name, value] : m_values) {
        if (name == key)
            return value;
    }
    // Unreachable for keys of the command's specs; see the class comment.
    std::terminate();
}

namespace {

std::string_view expected_text(ArgType type)
{
    switch (type) {
    case ArgType::String:
        return "a string";
    case ArgType::Int32:
        return "i32";
    case ArgType::Uint64:
        return "u64";
    case ArgType::Bytes:
        return "a sequence";
    }
    return "a value";
}

// What a byte array's elements must be.
constexpr std::string_view BYTE_EXPECTED = "u8";

bool ends_element(char c)
{
    return c == ',' || c == ']';
}

// Reads one element in the plain form a compact array writes at `p`: "d", "dd" or "ddd", no
// leading zero, at most 255, followed by "," or "]". Returns the count of its digits and sets
// `value`, or returns 0 for anything else. Reads nothing past a character that is not a digit.
int plain_byte(char const* p, unsigned& value)
{
    auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; };
    unsigned const first = digit(p[0]);
    if (first > 9)
        return 0;
    unsigned const second = digit(p[1]);
    if (second > 9) {
        value = first;
        return ends_element(p[1]) ? 1 : 0;
    }
    if (first == 0)
        return 0;
    unsigned const third = digit(p[2]);
    if (third > 9) {
        value = first * 10 + second;
        return ends_element(p[2]) ? 2 : 0;
    }
    value = first * 100 + second * 10 + third;
    return value <= 255 && ends_element(p[3]) ? 3 : 0;
}

// Streams the argument object. Every event is read against where the stream stands: before the
// object, at the value of one argument (or of a key no spec names), among a byte argument's
// elements, or inside a value that is skipped whole.
class ArgsHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ArgsHandler> {
public:
    ArgsHandler(std::string_view command, std::span<ArgSpec const> specs, rapidjson::MemoryStream& stream, std::string const& text)
        : m_stream(stream)
        , m_text(text)
        , m_command(command)
        , m_specs(specs)
        , m_seen(specs.size(), false)
    {
    }

    bool Null() { return unexpected_value(JSON_NULL, ValueShape::Scalar); }
    bool Bool(bool value) { return unexpected_value(json_boolean(value), ValueShape::Scalar); }
    bool Int(int value) { return Int64(value); }
    bool Uint(unsigned value) { return Uint64(value); }
    bool Int64(std::int64_t value)
    {
        if (value >= 0)
            return Uint64(static_cast<std::uint64_t>(value));
        if (m_place == Place::ByteElements)
            return invalid_byte(json_integer(value));
        if (auto* spec = argument()) {
            if (spec->type == ArgType::Int32 && value >= std::numeric_limits<std::int32_t>::min())
                return take(static_cast<std::int32_t>(value));
            if (spec->type == ArgType::Int32 || spec->type == ArgType::Uint64)
                return invalid_value(json_integer(value), expected_text(spec->type));
        }
        return unexpected_value(json_integer(value), ValueShape::Scalar);
    }
    bool Uint64(std::uint64_t value)
    {
        if (m_place == Place::ByteElements) {
            if (value > 255)
                return invalid_byte(json_integer(value));
            put_byte(static_cast<unsigned char>(value));
            take_plain_bytes_after_element();
            return true;
        }
        if (auto* spec = argument()) {
            if (spec->type == ArgType::Uint64)
                return take(value);
            if (spec->type == ArgType::Int32 && value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                return take(static_cast<std::int32_t>(value));
            if (spec->type == ArgType::Int32)
                return invalid_value(json_integer(value), expected_text(spec->type));
        }
        return unexpected_value(json_integer(value), ValueShape::Scalar);
    }
    bool Double(double value) { return unexpected_value(json_floating_point(value), ValueShape::Scalar); }
    bool String(char const* text, rapidjson::SizeType length, bool)
    {
        if (auto* spec = argument(); spec && spec->type == ArgType::String)
            return take(std::string(text, length));
        return unexpected_value(json_string(std::string_view(text, length)), ValueShape::Scalar);
    }
    bool Key(char const* text, rapidjson::SizeType length, bool)
    {
        // Keys inside a skipped value name nothing here.
        if (m_place != Place::Arguments)
            return true;
        std::string_view key(text, length);
        m_current.reset();
        for (std::size_t i = 0; i < m_specs.size(); ++i) {
            if (m_specs[i].key == key) {
                if (m_seen[i])
                    return fail(m_specs[i].key, duplicate_json_field(key));
                m_current = i;
            }
        }
        return true;
    }
    bool StartObject()
    {
        if (m_place == Place::BeforeArguments) {
            m_place = Place::Arguments;
            return true;
        }
        return unexpected_value(JSON_MAP, ValueShape::Composite);
    }
    bool EndObject(rapidjson::SizeType)
    {
        if (m_place == Place::Skipped)
            return end_skipped();
        // The end of the argument object.
        m_place = Place::AfterArguments;
        for (std::size_t i = 0; i < m_specs.size(); ++i) {
            if (!m_seen[i])
                return fail(m_specs[i].key, fmt::format("command {} missing required key {}", m_command, m_specs[i].key));
        }
        return true;
    }
    bool StartArray()
    {
        if (auto* spec = argument(); spec && spec->type == ArgType::Bytes) {
            m_place = Place::ByteElements;
            take_plain_bytes_at_start();
            return true;
        }
        return unexpected_value(JSON_SEQUENCE, ValueShape::Composite);
    }
    bool EndArray(rapidjson::SizeType)
    {
        if (m_place == Place::Skipped)
            return end_skipped();
        // Any other array that is entered is a byte argument's: the rest fail or are skipped.
        m_place = Place::Arguments;
        m_bytes.resize(m_count);
        return take(std::move(m_bytes));
    }

    CommandArgs& args() { return m_args; }
    std::optional<std::string>& error() { return m_error; }

private:
    enum class ValueShape {
        Scalar,
        // An object or an array, whose end comes as its own event.
        Composite,
    };

    enum class Place {
        // Nothing read yet: only the argument object may come.
        BeforeArguments,
        // Inside the argument object, at a key or at the value of the key just read.
        Arguments,
        // Among the elements of the byte argument m_current names.
        ByteElements,
        // Inside an object or array given for a key that no spec names; m_skipped_levels deep.
        Skipped,
        AfterArguments,
    };

    // A package arrives as an array of millions of small integers, where the general number parser
    // would cost more than everything else. The reader sees only what these scans leave: they take
    // runs of elements in the plain form (see plain_byte) straight into the buffer, and the reader
    // parses and checks in full any element in another form (spaces, a sign, a fraction, 256...).
    //
    // Right after the "[", the reader wants an element or the "]": this takes "d," while a further
    // element may follow, and a last "d" before the "]", and leaves the stream before what it did
    // not take: an element, the "]", or a "," before "]" (which the reader refuses, as it must).
    // The reader announces the array before it takes the "[" itself, so the stream is left one
    // character short of that.
    void take_plain_bytes_at_start()
    {
        char const* const start = position() + 1;
        // Room for every element that could follow: each takes at least two characters ("d," or
        // "d]"), which bounds the count. The text ends in a NUL (it is a std::string), so the scans,
        // which stop at any character outside their form, never pass its end.
        m_bytes.resize(static_cast<std::size_t>(m_text.c_str() + m_text.size() - start) / 2 + 1);
        m_count = 0;
        unsigned char* out = m_bytes.data();
        char const* p = start;
        unsigned value = 0;
        while (int digits = plain_byte(p, value)) {
            *out++ = static_cast<unsigned char>(value);
            p += digits;
            if (*p == ']' || p[1] == ']')
                break;
            ++p;
        }
        m_count = static_cast<std::size_t>(out - m_bytes.data());
        move_stream(p - start);
    }

    // After an element the reader parsed, it wants a "," or the "]": this takes ",d" while the
    // element is plain, and leaves the stream before the next "," or the "]".
    void take_plain_bytes_after_element()
    {
        char const* const start = position();
        unsigned char* out = m_bytes.data() + m_count;
        char const* p = start;
        unsigned value = 0;
        while (*p == ',') {
            int digits = plain_byte(p + 1, value);
            if (!digits)
                break;
            *out++ = static_cast<unsigned char>(value);
            p += 1 + digits;
        }
        m_count = static_cast<std::size_t>(out - m_bytes.data());
        move_stream(p - start);
    }

    // One element the reader parsed.
    void put_byte(unsigned char value)
    {
        // Never more elements than the room made at the start; kept safe all the same.
        if (m_count == m_bytes.size())
            m_bytes.push_back(value);
        else
            m_bytes[m_count] = value;
        ++m_count;
    }

    char const* position() const { return m_text.c_str() + m_stream.Tell(); }

    void move_stream(std::ptrdiff_t taken)
    {
        // The memory stream's position is its public member; the scans never pass its end.
        m_stream.src_ += taken;
    }

    bool invalid_byte(std::string_view found) { return fail(m_specs[*m_current].key, invalid_json_value(found, BYTE_EXPECTED)); }

    // The spec of the argument whose value comes next, if the key just read names one.
    ArgSpec const* argument() const { return m_place == Place::Arguments && m_current ? &m_specs[*m_current] : nullptr; }

    bool take(ArgValue value)
    {
        m_seen[*m_current] = true;
        m_args.set(m_specs[*m_current].key, std::move(value));
        m_current.reset();
        return true;
    }

    // A value that is no argument's accepted value and no byte: the argument object itself must be
    // an object, an argument must have its spec's type and a byte must be an integer; the value of
    // a key no spec names, and everything inside it, is skipped.
    bool unexpected_value(std::string_view found, ValueShape shape)
    {
        switch (m_place) {
        case Place::BeforeArguments:
            return fail({}, invalid_json_type(found, "a map"));
        case Place::ByteElements:
            return fail(m_specs[*m_current].key, invalid_json_type(found, BYTE_EXPECTED));
        case Place::Arguments:
            if (auto* spec = argument())
                return fail(spec->key, invalid_json_type(found, expected_text(spec->type)));
            if (shape == ValueShape::Composite) {
                m_place = Place::Skipped;
                m_skipped_levels = 1;
            }
            return true;
        case Place::Skipped:
            if (shape == ValueShape::Composite)
                ++m_skipped_levels;
            return true;
        case Place::AfterArguments:
            return true;
        }
        return true;
    }

    bool end_skipped()
    {
        if (--m_skipped_levels == 0)
            m_place = Place::Arguments;
        return true;
    }

    bool invalid_value(std::string_view found, std::string_view expected)
    {
        return fail(m_specs[*m_current].key, invalid_json_value(found, expected));
    }

    bool fail(std::string_view key, std::string reason)
    {
        if (key.empty())
            m_error = fmt::format("invalid args for command `{}`: {}", m_command, reason);
        else
            m_error = fmt::format("invalid args `{}` for command `{}`: {}", key, m_command, reason);
        return false;
    }

    rapidjson::MemoryStream& m_stream;
    // The whole text; the stream reads it from its first character.
    std::string const& m_text;
    std::string_view m_command;
    std::span<ArgSpec const> m_specs;
    std::vector<bool> m_seen;
    std::optional<std::size_t> m_current;
    Place m_place { Place::BeforeArguments };
    int m_skipped_levels { 0 };
    // The byte argument's elements so far: the first m_count of m_bytes.
    std::vector<unsigned char> m_bytes;
    std::size_t m_count { 0 };
    CommandArgs m_args;
    std::optional<std::string> m_error;
};

}

Result<CommandArgs> decode_command_args(std::string_view command, std::span<ArgSpec const> specs, std::string const& json)
{
    // A stream that ends with the text: the encoding check takes the continuation bytes of a
    // sequence without looking for the end, so over a NUL-terminated string a sequence cut short at
    // the end of the text would be read on past it.
    rapidjson::MemoryStream stream(json.data(), json.size());
    ArgsHandler handler(command, specs, stream, json);
    rapidjson::Reader reader;
    auto result = reader.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(stream, handler);
    if (handler.error())
        return failure(std::move(*handler.error()));
    if (result.IsError() || stream.Tell() != json.size())
        return failure(fmt::format("invalid args for command `{}`: the arguments are not one JSON object", command));
    return std::move(handler.args());
}

}
