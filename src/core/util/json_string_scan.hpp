#pragma once

#include <cstddef>
#include <string_view>

namespace tamsi {

// The first quotation mark, reverse solidus or control character at or after `at`, or
// std::string_view::npos: where a JSON string that runs through `at` ends or has an escape. Sets
// `high` when a byte above 0x7F may lie before it (then the text needs a UTF-8 check). Nearly all
// of a catalog, and of a listing's reply, is Base64 text inside strings, so this is most of the
// work of reading one: the listing's fast path checks the catalog with it, and the desktop shell
// outlines large replies with it.
std::size_t find_json_string_special(std::string_view text, std::size_t at, bool& high);

}
