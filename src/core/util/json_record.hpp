#pragma once

#include "json_messages.hpp"
#include "json_tape.hpp"

#include <fmt/format.h>
#include <rapidjson/rapidjson.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tamsi {

// The product's JSON records (catalog, manifest, catalog entry) are declared once, as a table of
// fields: name, member and whether it may be absent. The reader and the writer both walk that
// table, so the order of the table is the order of the written members, and no index or bit mask
// can pair a name with the wrong member.
//
// A record type declares itself by specialising JsonRecord:
//
//     template <>
//     struct JsonRecord<LocalRole> {
//         static constexpr std::string_view EXPECTED = "struct LocalRole";
//         static constexpr std::tuple FIELDS { json_field("file", &LocalRole::file), ... };
//     };
//
// EXPECTED names the record in "invalid type: ..., expected {EXPECTED}" messages.
template <class Record>
struct JsonRecord;

enum class Presence {
    Required,
    // An absent member leaves the record's default value.
    Optional,
};

template <class Record, class Value>
struct JsonField {
    std::string_view name;
    Value Record::*member;
    Presence presence;
};

template <class Record, class Value>
constexpr JsonField<Record, Value> json_field(std::string_view name, Value Record::*member, Presence presence = Presence::Required)
{
    return { name, member, presence };
}

template <class Record>
concept DeclaredJsonRecord = requires { JsonRecord<Record>::FIELDS; };

// Value readers. Each reads one whole value at the reader's position into `value`; the messages
// are the tape reader's (json_tape.hpp), worded by json_messages.hpp.
inline Result<void> read_json_value(JsonReader& reader, std::string& value)
{
    value = TAMSI_TRY(reader.read_string());
    return {};
}

inline Result<void> read_json_value(JsonReader& reader, bool& value)
{
    value = TAMSI_TRY(reader.read_bool());
    return {};
}

// "u8", "u16", "u32" or "u64" in messages, after the type's width.
template <class Integer>
    requires std::unsigned_integral<Integer> && (!std::same_as<Integer, bool>)
Result<void> read_json_value(JsonReader& reader, Integer& value)
{
    constexpr std::string_view NAMES[] = { "u8", "u16", "u32", "u64" };
    constexpr std::size_t NAME = sizeof(Integer) == 1 ? 0 : sizeof(Integer) == 2 ? 1 : sizeof(Integer) == 4 ? 2 : 3;
    value = static_cast<Integer>(TAMSI_TRY(reader.read_unsigned(std::numeric_limits<Integer>::max(), NAMES[NAME])));
    return {};
}

// A fixed-length array; any other length is refused once the whole array has been read.
template <class Integer, std::size_t N>
Result<void> read_json_value(JsonReader& reader, std::array<Integer, N>& value)
{
    std::string const expected = fmt::format("an array of length {}", N);
    TAMSI_TRY_VOID(reader.expect_start_array(expected));
    std::size_t count = 0;
    while (reader.peek().kind != JsonKind::EndArray) {
        Integer item {};
        TAMSI_TRY_VOID(read_json_value(reader, item));
        if (count < N)
            value[count] = item;
        ++count;
    }
    JsonToken const& end = reader.next();
    if (count != N)
        return failure(reader.error_at(end, invalid_json_length(count, expected)));
    return {};
}

template <DeclaredJsonRecord Record>
Result<void> read_json_value(JsonReader& reader, Record& record);

// null for nothing.
template <class Value>
Result<void> read_json_value(JsonReader& reader, std::optional<Value>& value)
{
    if (reader.peek().kind == JsonKind::Null) {
        reader.next();
        value.reset();
        return {};
    }
    Value present {};
    TAMSI_TRY_VOID(read_json_value(reader, present));
    value = std::move(present);
    return {};
}

// A key given twice keeps its last value, as a map does.
template <class Value>
Result<void> read_json_value(JsonReader& reader, std::map<std::string, Value>& map)
{
    return read_json_map(reader, [&](std::string key) -> Result<void> {
        Value value {};
        TAMSI_TRY_VOID(read_json_value(reader, value));
        map.insert_or_assign(std::move(key), std::move(value));
        return {};
    });
}

template <class Value>
Result<void> read_json_value(JsonReader& reader, std::vector<Value>& values)
{
    TAMSI_TRY_VOID(reader.expect_start_array("a sequence"));
    while (reader.peek().kind != JsonKind::EndArray) {
        Value value {};
        TAMSI_TRY_VOID(read_json_value(reader, value));
        values.push_back(std::move(value));
    }
    reader.next();
    return {};
}

// A record: each declared key read once into its member, other keys skipped. A declared key given
// twice is refused as "duplicate field `{name}`"; at the end the first required field missing, in
// declaration order, as "missing field `{name}`".
template <DeclaredJsonRecord Record>
Result<void> read_json_value(JsonReader& reader, Record& record)
{
    constexpr auto const& fields = JsonRecord<Record>::FIELDS;
    constexpr std::size_t COUNT = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    TAMSI_TRY_VOID(reader.expect_start_object(JsonRecord<Record>::EXPECTED));
    std::array<bool, COUNT> seen {};
    for (;;) {
        JsonToken& key = reader.next();
        if (key.kind == JsonKind::EndObject) {
            std::optional<std::string_view> missing;
            std::size_t index = 0;
            std::apply([&](auto const&... field) {
                ((!missing && !seen[index] && field.presence == Presence::Required ? void(missing = field.name) : void(), ++index), ...);
            }, fields);
            if (missing)
                return failure(reader.error_at(key, missing_json_field(*missing)));
            return {};
        }
        std::optional<Result<void>> read;
        std::size_t index = 0;
        std::apply([&](auto const&... field) {
            auto read_if_named = [&](auto const& one) {
                if (!read && one.name == key.text) {
                    if (seen[index])
                        read = failure(reader.error_at(key, duplicate_json_field(key.text)));
                    else
                        read = read_json_value(reader, record.*one.member);
                    seen[index] = true;
                }
                ++index;
            };
            (read_if_named(field), ...);
        }, fields);
        if (!read)
            reader.skip_value();
        else if (!*read)
            return failure(std::move(read->error()));
    }
}

// One record from a whole JSON text.
template <DeclaredJsonRecord Record>
Result<Record> parse_json_record(std::string const& text)
{
    JsonTape tape = TAMSI_TRY(tokenize_json(text));
    JsonReader reader(tape);
    Record record {};
    TAMSI_TRY_VOID(read_json_value(reader, record));
    return record;
}

// Value writers, for RapidJSON's Writer and PrettyWriter.
template <class Writer>
void write_json_value(Writer& writer, std::string const& value)
{
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

template <class Writer>
void write_json_value(Writer& writer, bool value)
{
    writer.Bool(value);
}

template <class Writer, class Integer>
    requires std::unsigned_integral<Integer> && (!std::same_as<Integer, bool>)
void write_json_value(Writer& writer, Integer value)
{
    writer.Uint64(value);
}

template <class Writer, class Integer, std::size_t N>
void write_json_value(Writer& writer, std::array<Integer, N> const& values)
{
    writer.StartArray();
    for (Integer value : values)
        write_json_value(writer, value);
    writer.EndArray();
}

template <class Writer, DeclaredJsonRecord Record>
void write_json_value(Writer& writer, Record const& record, std::span<std::string_view const> left_out = {});

template <class Writer, class Value>
void write_json_value(Writer& writer, std::vector<Value> const& values)
{
    writer.StartArray();
    for (auto const& value : values)
        write_json_value(writer, value);
    writer.EndArray();
}

template <class Writer, class Value>
void write_json_value(Writer& writer, std::optional<Value> const& value)
{
    if (value)
        write_json_value(writer, *value);
    else
        writer.Null();
}

template <class Writer, class Value>
void write_json_value(Writer& writer, std::map<std::string, Value> const& map)
{
    writer.StartObject();
    for (auto const& [key, value] : map) {
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        write_json_value(writer, value);
    }
    writer.EndObject();
}

// Every declared field in declaration order, except those named in `left_out`; an optional that
// holds nothing is written as null.
template <class Writer, DeclaredJsonRecord Record>
void write_json_value(Writer& writer, Record const& record, std::span<std::string_view const> left_out)
{
    writer.StartObject();
    std::apply([&](auto const&... field) {
        auto write_field = [&](auto const& one) {
            if (std::ranges::find(left_out, one.name) != left_out.end())
                return;
            writer.Key(one.name.data(), static_cast<rapidjson::SizeType>(one.name.size()));
            write_json_value(writer, record.*one.member);
        };
        (write_field(field), ...);
    }, JsonRecord<Record>::FIELDS);
    writer.EndObject();
}

// A value as compact JSON text: no space between tokens, no newline after it.
template <class Value>
std::string compact_json(Value const& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    write_json_value(writer, value);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}
