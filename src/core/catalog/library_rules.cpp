/*
 * Compares paths and checks pack ids purely as text, without touching the disk.
 */
#include "library_rules.hpp"

#include <algorithm>

namespace tamsi {

namespace {

// `path` without "." and "..", and without a trailing separator ("/a/b/" names the folder "/a/b").
std::filesystem::path comparable_form(std::filesystem::path const& path)
{
    auto normal = path.lexically_normal();
    // A kept trailing separator would leave an empty last component, so outer "/a/b/" would fail
    // to match "/a/b/c".
    if (normal.has_relative_path() && normal.filename().empty())
        normal = normal.parent_path();
    return normal;
}

bool same_component(std::filesystem::path const& a, std::filesystem::path const& b)
{
#ifdef _WIN32
    auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    auto const& x = a.native();
    auto const& y = b.native();
    return std::ranges::equal(x, y, [&](wchar_t p, wchar_t q) { return fold(p) == fold(q); });
#else
    return a.native() == b.native();
#endif
}

}

bool path_lies_under(std::filesystem::path const& inner, std::filesystem::path const& outer)
{
    if (outer.empty())
        return false;
    auto const folder = comparable_form(outer);
    auto const path = comparable_form(inner);
    // True once `folder` runs out of components: "/a/b" against "/a/b/c" does, while "/a/b/c"
    // against "/a/b" stops at "c". Passing both ends keeps a shorter `path` from being overrun.
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end(), same_component).first == folder.end();
}

bool is_pack_id(std::string_view id)
{
    auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    // Emptiness is tested first because front() on an empty view is undefined.
    return !id.empty() && id.size() <= PACK_ID_MAX_LENGTH && lower_or_digit(id.front())
        && std::all_of(id.begin(), id.end(), [&](char c) { return lower_or_digit(c) || c == '-'; });
}

}
