#include "command_args.hpp"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "util/base64.hpp"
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
        return "Base64 text";
    }
    return "a value";
}

// Streams the argument object. Every event is read against where the stream stands: before the
// object, at the value of one argument (or of a key no spec names), or inside a value that is
// skipped whole.
class ArgsHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ArgsHandler> {
public:
    ArgsHandler(std::string_view command, std::span<ArgSpec const> specs)
        : m_command(command)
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
        auto* spec = argument();
        if (spec && spec->type == ArgType::String)
            return take(std::string(text, length));
        if (spec && spec->type == ArgType::Bytes) {
            auto bytes = base64_decode(std::string_view(text, length));
            // The text itself is left out of the message: it may be megabytes long.
            if (!bytes)
                return fail(spec->key, "the bytes are not Base64 text");
            return take(std::move(*bytes));
        }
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
    bool StartArray() { return unexpected_value(JSON_SEQUENCE, ValueShape::Composite); }
    // No argument is an array: one that is entered at all is skipped (the others fail at their start).
    bool EndArray(rapidjson::SizeType) { return end_skipped(); }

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
        // Inside an object or array given for a key that no spec names; m_skipped_levels deep.
        Skipped,
        AfterArguments,
    };

    // The spec of the argument whose value comes next, if the key just read names one.
    ArgSpec const* argument() const { return m_place == Place::Arguments && m_current ? &m_specs[*m_current] : nullptr; }

    bool take(ArgValue value)
    {
        m_seen[*m_current] = true;
        m_args.set(m_specs[*m_current].key, std::move(value));
        m_current.reset();
        return true;
    }

    // A value that is no argument's accepted value: the argument object itself must be an object and
    // an argument must have its spec's type; the value of a key no spec names, and everything inside
    // it, is skipped.
    bool unexpected_value(std::string_view found, ValueShape shape)
    {
        switch (m_place) {
        case Place::BeforeArguments:
            return fail({}, invalid_json_type(found, "a map"));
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

    std::string_view m_command;
    std::span<ArgSpec const> m_specs;
    std::vector<bool> m_seen;
    std::optional<std::size_t> m_current;
    Place m_place { Place::BeforeArguments };
    int m_skipped_levels { 0 };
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
    ArgsHandler handler(command, specs);
    rapidjson::Reader reader;
    auto result = reader.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(stream, handler);
    if (handler.error())
        return failure(std::move(*handler.error()));
    if (result.IsError() || stream.Tell() != json.size())
        return failure(fmt::format("invalid args for command `{}`: the arguments are not one JSON object", command));
    return std::move(handler.args());
}

}
