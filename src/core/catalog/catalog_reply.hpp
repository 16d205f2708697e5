#pragma once

#include "platform.hpp"
#include "util/reply_text.hpp"
#include "util/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamsi {

// The listing's reply: the compact JSON text of the LocalCatalog in `catalog`, byte for byte what
// write_local_catalog(parse_local_catalog(text), JsonStyle::Compact) gives, and the same error
// text when the catalog is invalid. A catalog holds ~100 MB of image strings; they are checked in
// place and the reply is made of pieces of the catalog's own bytes, which it keeps alive, so
// nothing is copied until the reply is written out.
Result<ReplyText> compact_local_catalog(FileBytes const& catalog);

// The fast route of compact_local_catalog. Nothing when the text holds anything that it leaves to
// the full reader: every invalid catalog, and a few valid rarities (a hotspot written as -0, a
// number with an exponent in an unknown member, nesting deeper than 64 levels).
std::optional<ReplyText> recompact_local_catalog(FileBytes const& catalog);

}
