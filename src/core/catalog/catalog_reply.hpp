#pragma once

#include "util/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamsi {

// The listing's reply: the compact JSON text of the LocalCatalog in `text`, byte for byte what
// write_local_catalog(parse_local_catalog(text), JsonStyle::Compact) gives, and the same error
// text when the catalog is invalid. A catalog holds ~100 MB of image strings; they are checked in
// place and copied once, into an output that is sized before it is written, most often the
// storage of `text` itself.
Result<std::string> compact_local_catalog(std::string text);

// The fast route of compact_local_catalog. Nothing when the text holds anything that it leaves to
// the full reader: every invalid catalog, and a few valid rarities (a hotspot written as -0, a
// number with an exponent in an unknown member, nesting deeper than 64 levels).
// On an answer the reply may have taken over the storage of `text`, which is then left empty; on
// nothing `text` is unchanged.
std::optional<std::string> recompact_local_catalog(std::string& text);

}
