#pragma once

#include "util/result.hpp"

#include <QJsonObject>

#include <string>
#include <string_view>

namespace tamsi::shell {

// A package crosses the bridge as Base64 text beside the JSON arguments: as a JSON array of
// numbers an 8 MiB package costs seconds in the web channel. This puts each such byte argument
// back into the arguments in the commands' own form, an array of integers 0-255, so that the
// dispatcher decodes and checks every caller's arguments the same way. `byte_args` maps argument
// keys to Base64 text; a key that also appears in `args_json` is then a duplicate, refused by the
// decoder.
Result<std::string> restore_byte_arguments(std::string_view command, std::string args_json, QJsonObject const& byte_args);

}
