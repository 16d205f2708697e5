#include "command_args.hpp"

#include <rapidjson/reader.h>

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

// Streams the argument object. Depth 1 holds the arguments; deeper values are skipped, except the
// elements of a byte array, which go straight into the byte vector.
class ArgsHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ArgsHandler> {
public:
    ArgsHandler(std::string_view command, std::span<ArgSpec const> specs, rapidjson::StringStream& stream, char const* text_end)
        : m_stream(stream)
        , m_text_end(text_end)
        , m_command(command)
        , m_specs(specs)
        , m_seen(specs.size(), false)
    {
    }

    bool Null() { return scalar("null"); }
    bool Bool(bool value) { return scalar(fmt::format("boolean `{}`", value)); }
    bool Int(int value) { return Int64(value); }
    bool Uint(unsigned value) { return Uint64(value); }
    bool Int64(std::int64_t value)
    {
        if (value >= 0)
            return Uint64(static_cast<std::uint64_t>(value));
        if (auto* spec = current_spec(); spec && spec->type == ArgType::Int32 && m_depth == 1) {
            if (value < std::numeric_limits<std::int32_t>::min())
                return invalid_value(fmt::format("integer `{}`", value));
            return take(static_cast<std::int32_t>(value));
        }
        if (in_bytes())
            return invalid_value(fmt::format("integer `{}`", value), "u8");
        if (auto* spec = current_spec(); spec && spec->type == ArgType::Uint64 && m_depth == 1)
            return invalid_value(fmt::format("integer `{}`", value));
        return scalar(fmt::format("integer `{}`", value));
    }
    bool Uint64(std::uint64_t value)
    {
        if (in_bytes()) {
            if (value > 255)
                return invalid_value(fmt::format("integer `{}`", value), "u8");
            m_bytes.push_back(static_cast<unsigned char>(value));
            return true;
        }
        if (auto* spec = current_spec(); spec && m_depth == 1) {
            if (spec->type == ArgType::Uint64)
                return take(value);
            if (spec->type == ArgType::Int32) {
                if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                    return invalid_value(fmt::format("integer `{}`", value));
                return take(static_cast<std::int32_t>(value));
            }
        }
        return scalar(fmt::format("integer `{}`", value));
    }
    bool Double(double value) { return scalar(fmt::format("floating point `{}`", value)); }
    bool String(char const* text, rapidjson::SizeType length, bool)
    {
        if (auto* spec = current_spec(); spec && m_depth == 1 && spec->type == ArgType::String)
            return take(std::string(text, length));
        std::string_view shown(text, std::min<std::size_t>(length, 64));
        return scalar(fmt::format("string \"{}{}\"", shown, length > 64 ? "..." : ""));
    }
    bool Key(char const* text, rapidjson::SizeType length, bool)
    {
        if (m_depth != 1)
            return true;
        std::string_view key(text, length);
        m_current.reset();
        for (std::size_t i = 0; i < m_specs.size(); ++i) {
            if (m_specs[i].key == key) {
                if (m_seen[i])
                    return fail(m_specs[i].key, fmt::format("duplicate field `{}`", key));
                m_current = i;
            }
        }
        return true;
    }
    bool StartObject()
    {
        ++m_depth;
        if (m_depth == 1)
            return true;
        return composite("map");
    }
    bool EndObject(rapidjson::SizeType)
    {
        --m_depth;
        if (m_depth == 0) {
            for (std::size_t i = 0; i < m_specs.size(); ++i) {
                if (!m_seen[i])
                    return fail(m_specs[i].key, fmt::format("command {} missing required key {}", m_command, m_specs[i].key));
            }
        }
        return true;
    }
    bool StartArray()
    {
        ++m_depth;
        if (m_depth == 1)
            return fail({}, "invalid type: sequence, expected a map");
        if (auto* spec = current_spec(); spec && m_depth == 2 && spec->type == ArgType::Bytes) {
            m_bytes.clear();
            take_plain_bytes();
            return true;
        }
        if (in_bytes_parent())
            return fail(current_spec()->key, "invalid type: sequence, expected u8");
        return composite("sequence");
    }
    bool EndArray(rapidjson::SizeType)
    {
        --m_depth;
        if (auto* spec = current_spec(); spec && m_depth == 1 && spec->type == ArgType::Bytes)
            return take(std::move(m_bytes));
        return true;
    }

    CommandArgs& args() { return m_args; }
    std::optional<std::string>& error() { return m_error; }

private:
    // A package arrives as a compact array of millions of small integers, where the general number
    // parser costs more than everything else. Right after the array's "[" this takes the run of
    // elements in the plain form "d", "dd" or "ddd" (no leading zero, at most 255), each followed by
    // "," and another digit or by the closing "]", and leaves the stream before the first element
    // it did not take. The reader then goes on as usual: it sees either the "]" or an element in
    // any other form (spaces, a sign, a fraction...), which it parses and checks in full.
    void take_plain_bytes()
    {
        auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
        char const* p = m_stream.src_;
        // Every element takes at least two characters ("d," or "d]"), which bounds the count.
        std::size_t first = m_bytes.size();
        m_bytes.resize(first + static_cast<std::size_t>(m_text_end - p) / 2 + 1);
        unsigned char* out = m_bytes.data() + first;
        for (;;) {
            char const* element = p;
            if (!is_digit(*p))
                break;
            unsigned value = static_cast<unsigned>(*p++ - '0');
            if (value != 0) {
                for (int digits = 1; digits < 3 && is_digit(*p); ++digits)
                    value = value * 10 + static_cast<unsigned>(*p++ - '0');
            }
            if (is_digit(*p) || value > 255) {
                p = element;
                break;
            }
            if (*p == ',' && is_digit(p[1])) {
                *out++ = static_cast<unsigned char>(value);
                ++p;
                continue;
            }
            if (*p == ']')
                *out++ = static_cast<unsigned char>(value);
            else
                p = element;
            break;
        }
        m_bytes.resize(static_cast<std::size_t>(out - m_bytes.data()));
        // The text ends in a NUL (it is a std::string), so the reads above never pass its end.
        m_stream.src_ = p;
    }

    ArgSpec const* current_spec() const { return m_current ? &m_specs[*m_current] : nullptr; }
    bool in_bytes() const { return m_depth == 2 && current_spec() && current_spec()->type == ArgType::Bytes; }
    bool in_bytes_parent() const { return m_depth == 3 && current_spec() && current_spec()->type == ArgType::Bytes; }

    bool take(ArgValue value)
    {
        m_seen[*m_current] = true;
        m_args.set(m_specs[*m_current].key, std::move(value));
        m_current.reset();
        return true;
    }

    // A scalar where the current key's spec wants another type; scalars of unknown keys are skipped.
    bool scalar(std::string const& unexpected)
    {
        if (m_depth == 0)
            return fail({}, fmt::format("invalid type: {}, expected a map", unexpected));
        if (in_bytes())
            return fail(current_spec()->key, fmt::format("invalid type: {}, expected u8", unexpected));
        if (auto* spec = current_spec(); spec && m_depth == 1)
            return fail(spec->key, fmt::format("invalid type: {}, expected {}", unexpected, expected_text(spec->type)));
        return true;
    }

    bool composite(std::string_view unexpected)
    {
        if (in_bytes_parent())
            return fail(current_spec()->key, fmt::format("invalid type: {}, expected u8", unexpected));
        if (auto* spec = current_spec(); spec && m_depth == 2)
            return fail(spec->key, fmt::format("invalid type: {}, expected {}", unexpected, expected_text(spec->type)));
        return true;
    }

    bool invalid_value(std::string const& unexpected, std::string_view expected = {})
    {
        auto* spec = current_spec();
        return fail(spec->key, fmt::format("invalid value: {}, expected {}", unexpected, expected.empty() ? expected_text(spec->type) : expected));
    }

    bool fail(std::string_view key, std::string reason)
    {
        if (key.empty())
            m_error = fmt::format("invalid args for command `{}`: {}", m_command, reason);
        else
            m_error = fmt::format("invalid args `{}` for command `{}`: {}", key, m_command, reason);
        return false;
    }

    rapidjson::StringStream& m_stream;
    char const* m_text_end;
    std::string_view m_command;
    std::span<ArgSpec const> m_specs;
    std::vector<bool> m_seen;
    std::optional<std::size_t> m_current;
    int m_depth { 0 };
    std::vector<unsigned char> m_bytes;
    CommandArgs m_args;
    std::optional<std::string> m_error;
};

}

Result<CommandArgs> decode_command_args(std::string_view command, std::span<ArgSpec const> specs, std::string const& json)
{
    rapidjson::StringStream stream(json.c_str());
    ArgsHandler handler(command, specs, stream, json.c_str() + json.size());
    rapidjson::Reader reader;
    auto result = reader.Parse<rapidjson::kParseValidateEncodingFlag>(stream, handler);
    if (handler.error())
        return failure(std::move(*handler.error()));
    if (result.IsError() || static_cast<std::size_t>(stream.src_ - json.c_str()) != json.size())
        return failure(fmt::format("invalid args for command `{}`: the arguments are not one JSON object", command));
    return std::move(handler.args());
}

}
