/*
 * Adds the byte arguments to the JSON text without parsing that text. restore_byte_arguments
 * collects the new members in one string, with json_string writing each key and append_byte_array
 * each value, and inserts them in one step before the closing brace. A value that does not decode
 * ends the call with an error before the insertion.
 */
#include "byte_arguments.hpp"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <fmt/format.h>

namespace tamsi::shell {

namespace {

void append_byte_array(std::string& json, QByteArray const& bytes)
{
    // Upper bound: three digits and a comma for each byte, plus the two brackets.
    json.reserve(json.size() + static_cast<std::size_t>(bytes.size()) * 4 + 2);
    json += '[';
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i != 0)
            json += ',';
        auto value = static_cast<unsigned char>(bytes[i]);
        if (value >= 100)
            json += static_cast<char>('0' + value / 100);
        // The test is on the whole value, so 105 keeps its middle zero, while 7 is written as one
        // digit.
        if (value >= 10)
            json += static_cast<char>('0' + value / 10 % 10);
        json += static_cast<char>('0' + value % 10);
    }
    json += ']';
}

std::string json_string(QString const& text)
{
    // A one-element array is the simplest document Qt writes a string in.
    QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    // Dropping the outer brackets turns ["a"] into "a", with Qt's quotes and escapes kept.
    return array.mid(1, array.size() - 2).toStdString();
}

}

Result<std::string> restore_byte_arguments(std::string_view command, std::string args_json, QJsonObject const& byte_args)
{
    if (byte_args.isEmpty())
        return args_json;
    // Anything but an object's text goes on unchanged, and the dispatcher refuses it.
    std::size_t close = args_json.find_last_not_of(" \t\r\n");
    if (close == std::string::npos || args_json[close] != '}')
        return args_json;
    std::size_t open = args_json.find_first_not_of(" \t\r\n");
    // In `{ }` the next non-blank character after the opening brace is the closing one, so the
    // first new member takes no comma.
    bool empty_object = args_json.find_first_not_of(" \t\r\n", open + 1) == close;

    std::string tail;
    for (auto it = byte_args.begin(); it != byte_args.end(); ++it) {
        auto decoded = QByteArray::fromBase64Encoding(it.value().toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // The type is tested too, because toString() turns a non-string into empty text, which
        // decodes without an error.
        if (!it.value().isString() || !decoded)
            return failure(fmt::format("invalid args `{}` for command `{}`: the bytes are not Base64 text", it.key().toStdString(), command));
        if (!(empty_object && tail.empty()))
            tail += ',';
        tail += json_string(it.key());
        tail += ':';
        append_byte_array(tail, *decoded);
    }
    // `{"a":1}` with key b and the bytes 7 and 105 becomes `{"a":1,"b":[7,105]}`.
    args_json.insert(close, tail);
    return args_json;
}

}
