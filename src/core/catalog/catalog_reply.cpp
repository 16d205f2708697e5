#include "catalog_reply.hpp"

#include "catalog.hpp"
#include "catalog_records.hpp"
#include "roles.hpp"
#include "platform.hpp"
#include "util/json_string_scan.hpp"
#include "large_buffer.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory_resource>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <new>
#include <vector>


namespace tamsi {

namespace {

// One string of the catalog. `json` is the form the reply writes between the quotes and `value`
// the text it stands for. For the usual string without escapes both are the same bytes of the
// catalog file, so nothing is copied until the reply is written.
struct Text {
    std::string_view json;
    std::string_view value;
};

struct RoleTexts;

// What the fast path keeps of a record's member, by the member's type: a string's JSON form, an
// optional string's (nothing for null), a flag, numbers as the file spells them (which is how the
// reply writes them), or the roles.
template <class Value>
struct MemberText;
template <>
struct MemberText<std::string> {
    using Type = std::string_view;
};
template <>
struct MemberText<std::optional<std::string>> {
    using Type = std::optional<std::string_view>;
};
template <>
struct MemberText<bool> {
    using Type = bool;
};
template <std::size_t N>
struct MemberText<std::array<std::uint16_t, N>> {
    using Type = std::array<std::string_view, N>;
};
template <>
struct MemberText<std::map<std::string, LocalRole>> {
    using Type = std::pmr::vector<RoleTexts>;
};

template <class Fields>
struct TextsOfFields;
template <class... Records, class... Values>
struct TextsOfFields<std::tuple<JsonField<Records, Values>...>> {
    using Type = std::tuple<typename MemberText<Values>::Type...>;
};

// The texts of one record: one for each field of its declaration (catalog_records.hpp), in its order.
template <class Record>
using RecordTexts = typename TextsOfFields<std::remove_cv_t<decltype(JsonRecord<Record>::FIELDS)>>::Type;

template <class Record>
constexpr std::size_t FIELD_COUNT = std::tuple_size_v<RecordTexts<Record>>;

struct RoleTexts {
    Text key;
    RecordTexts<LocalRole> fields;
};

struct PackTexts {
    // The roles' vector takes its memory from `memory`, like the packs' own.
    explicit PackTexts(std::pmr::memory_resource* memory)
        : fields(std::allocator_arg, std::pmr::polymorphic_allocator<> { memory })
    {
    }

    RecordTexts<LocalPack> fields;
};

// The declared names of a record's fields, and which of them must be present.
template <class Record>
constexpr auto FIELD_NAMES = std::apply([](auto const&... field) { return std::array<std::string_view, sizeof...(field)> { field.name... }; }, JsonRecord<Record>::FIELDS);
template <class Record>
constexpr auto FIELDS_REQUIRED
    = std::apply([](auto const&... field) { return std::array<bool, sizeof...(field)> { (field.presence == Presence::Required)... }; }, JsonRecord<Record>::FIELDS);

constexpr std::size_t NOT_FOUND = std::string_view::npos;
// Deeper unknown values go to the full reader, which keeps this scanner's recursion shallow.
constexpr int MAX_DEPTH = 64;
// Longer numbers in unknown members go to the full reader, which refuses some of them as too big.
constexpr int MAX_NUMBER_DIGITS = 300;

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text as the compact writer escapes it: quotation mark, reverse solidus and control
// characters, the short forms where JSON has them and \u00XX (upper-case hex) otherwise.
std::string escape_json(std::string_view value)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() + 8);
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += HEX[byte >> 4];
                out += HEX[byte & 15];
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Checks a catalog text and notes where each of its strings lies. Every method answers false to
// hand the text to the full reader, which words the message of an invalid catalog.
class CatalogScanner {
public:
    explicit CatalogScanner(std::string_view text)
        : m_text(text)
    {
    }

    // The decoded and re-escaped strings that the texts found refer to.
    std::deque<std::string> take_kept() { return std::move(m_kept); }

    bool scan(std::pmr::vector<PackTexts>& packs)
    {
        if (!consume('{'))
            return false;
        bool seen_packs = false;
        bool members = read_members([&](Text const& key) {
            if (key.value != "packs")
                return skip_value(1);
            if (seen_packs)
                return false;
            seen_packs = true;
            return read_packs(packs);
        });
        if (!members || !seen_packs)
            return false;
        skip_space();
        return m_at == m_text.size();
    }

private:
    void skip_space()
    {
        while (m_at < m_text.size()) {
            char c = m_text[m_at];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_at;
        }
    }

    // The next character after white space, or NUL at the end (a NUL in the text is refused anyway).
    char peek()
    {
        skip_space();
        return m_at < m_text.size() ? m_text[m_at] : '\0';
    }

    bool consume(char c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }

    // The members of an object whose '{' has been consumed, up to and including its '}'.
    template <class ReadMember>
    bool read_members(ReadMember&& read_member)
    {
        if (consume('}'))
            return true;
        do {
            Text key;
            if (!read_string(key) || !consume(':') || !read_member(key))
                return false;
        } while (consume(','));
        return consume('}');
    }

    bool read_string(Text& text)
    {
        if (peek() != '"')
            return false;
        std::size_t start = ++m_at;
        bool high = false;
        std::size_t end = find_json_string_special(m_text, start, high);
        if (end == NOT_FOUND || m_text[end] != '"')
            return read_escaped_string(start, text);
        std::string_view raw = m_text.substr(start, end - start);
        if (high && !is_valid_utf8(raw))
            return false;
        text = { raw, raw };
        m_at = end + 1;
        return true;
    }

    bool read_string(std::string_view& json)
    {
        Text text;
        if (!read_string(text))
            return false;
        json = text.json;
        return true;
    }

    // A string with escapes: decoded as the full reader decodes it, then escaped again as the reply
    // writes it. Both forms are kept for the lifetime of the scanner.
    bool read_escaped_string(std::size_t start, Text& text)
    {
        std::string value;
        std::size_t at = start;
        for (;;) {
            bool high = false;
            std::size_t end = find_json_string_special(m_text, at, high);
            if (end == NOT_FOUND)
                return false;
            value.append(m_text.substr(at, end - at));
            char c = m_text[end];
            if (c == '"') {
                m_at = end + 1;
                break;
            }
            if (c != '\\' || end + 1 >= m_text.size())
                return false;
            at = end + 2;
            switch (m_text[end + 1]) {
            case '"':
                value += '"';
                break;
            case '\\':
                value += '\\';
                break;
            case '/':
                value += '/';
                break;
            case 'b':
                value += '\b';
                break;
            case 'f':
                value += '\f';
                break;
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            case 'u': {
                auto code = read_hex4(at);
                if (code < 0)
                    return false;
                at += 4;
                char32_t code_point = static_cast<char32_t>(code);
                if (code_point >= 0xDC00 && code_point <= 0xDFFF)
                    return false;
                if (code_point >= 0xD800 && code_point <= 0xDBFF) {
                    if (at + 1 >= m_text.size() || m_text[at] != '\\' || m_text[at + 1] != 'u')
                        return false;
                    auto low = read_hex4(at + 2);
                    if (low < 0xDC00 || low > 0xDFFF)
                        return false;
                    at += 6;
                    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
                }
                append_utf8(value, code_point);
                break;
            }
            default:
                return false;
            }
        }
        if (!is_valid_utf8(value))
            return false;
        std::string const& kept_value = m_kept.emplace_back(std::move(value));
        std::string const& kept_json = m_kept.emplace_back(escape_json(kept_value));
        text = { kept_json, kept_value };
        return true;
    }

    // The value of four hex digits at `at`, or -1.
    long read_hex4(std::size_t at) const
    {
        if (at + 4 > m_text.size())
            return -1;
        long code = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            int digit = hex_value(m_text[at + i]);
            if (digit < 0)
                return -1;
            code = code * 16 + digit;
        }
        return code;
    }

    bool read_optional_string(std::optional<std::string_view>& json)
    {
        if (peek() == 'n')
            return read_literal("null") && (json.reset(), true);
        std::string_view present;
        if (!read_string(present))
            return false;
        json = present;
        return true;
    }

    bool read_bool(bool& value)
    {
        char c = peek();
        value = c == 't';
        return read_literal(c == 't' ? "true" : "false");
    }

    bool read_literal(std::string_view literal)
    {
        if (m_text.substr(m_at, literal.size()) != literal)
            return false;
        m_at += literal.size();
        return true;
    }

    // A plain unsigned integer up to 65535, as its digits. A sign, fraction or exponent goes to the
    // full reader.
    bool read_u16(std::string_view& digits_text)
    {
        skip_space();
        std::size_t start = m_at;
        std::uint32_t number = 0;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9' && m_at - start < 6) {
            number = number * 10 + static_cast<std::uint32_t>(m_text[m_at] - '0');
            ++m_at;
        }
        std::size_t digits = m_at - start;
        if (digits == 0 || number > 0xFFFF || (digits > 1 && m_text[start] == '0'))
            return false;
        char after = m_at < m_text.size() ? m_text[m_at] : '\0';
        if ((after >= '0' && after <= '9') || after == '.' || after == 'e' || after == 'E')
            return false;
        digits_text = m_text.substr(start, digits);
        return true;
    }

    bool skip_number()
    {
        std::size_t start = m_at;
        if (m_text[m_at] == '-')
            ++m_at;
        auto digits = [&] {
            std::size_t from = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                ++m_at;
            return m_at - from;
        };
        std::size_t integer_start = m_at;
        std::size_t integer = digits();
        if (integer == 0 || (integer > 1 && m_text[integer_start] == '0'))
            return false;
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (digits() == 0)
                return false;
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E'))
            return false;
        return m_at - start <= MAX_NUMBER_DIGITS;
    }

    // Any JSON value, checked as the full reader checks it and then forgotten.
    bool skip_value(int depth)
    {
        if (depth > MAX_DEPTH)
            return false;
        switch (peek()) {
        case '"': {
            Text ignored;
            return read_string(ignored);
        }
        case '{':
            ++m_at;
            return read_members([&](Text const&) { return skip_value(depth + 1); });
        case '[':
            ++m_at;
            if (consume(']'))
                return true;
            do {
                if (!skip_value(depth + 1))
                    return false;
            } while (consume(','));
            return consume(']');
        case 't':
            return read_literal("true");
        case 'f':
            return read_literal("false");
        case 'n':
            return read_literal("null");
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return skip_number();
        default:
            return false;
        }
    }

    bool read_packs(std::pmr::vector<PackTexts>& packs)
    {
        if (!consume('['))
            return false;
        if (consume(']'))
            return true;
        do {
            if (!read_pack(packs.emplace_back(packs.get_allocator().resource())))
                return false;
        } while (consume(','));
        return consume(']');
    }

    // A record's members: each known name read once by `read_known` (which answers whether the
    // name is known and the value good), the others skipped; `required` names the members that
    // must be present, by their index in `names`.
    template <std::size_t N, class ReadKnown>
    bool read_record(std::array<std::string_view, N> const& names, std::array<bool, N> const& required, ReadKnown&& read_known)
    {
        if (!consume('{'))
            return false;
        std::array<bool, N> seen {};
        bool members = read_members([&](Text const& key) {
            auto found = std::ranges::find(names, key.value);
            if (found == names.end())
                return skip_value(1);
            auto index = static_cast<std::size_t>(found - names.begin());
            if (seen[index])
                return false;
            seen[index] = true;
            return read_known(index);
        });
        if (!members)
            return false;
        for (std::size_t i = 0; i < N; ++i) {
            if (required[i] && !seen[i])
                return false;
        }
        return true;
    }

    // One member's value, read by what the record keeps of it.
    bool read_text(std::string_view& text) { return read_string(text); }
    bool read_text(std::optional<std::string_view>& text) { return read_optional_string(text); }
    bool read_text(bool& value) { return read_bool(value); }
    bool read_text(std::pmr::vector<RoleTexts>& roles) { return read_roles(roles); }
    template <std::size_t N>
    bool read_text(std::array<std::string_view, N>& numbers)
    {
        if (!consume('['))
            return false;
        for (std::size_t i = 0; i < N; ++i) {
            if ((i > 0 && !consume(',')) || !read_u16(numbers[i]))
                return false;
        }
        return consume(']');
    }

    // A record, each member read into the text of its declared field.
    template <class Record>
    bool read_fields(RecordTexts<Record>& texts)
    {
        return read_record(FIELD_NAMES<Record>, FIELDS_REQUIRED<Record>,
            [&](std::size_t index) { return read_field_at(texts, index, std::make_index_sequence<FIELD_COUNT<Record>> {}); });
    }

    template <class Texts, std::size_t... I>
    bool read_field_at(Texts& texts, std::size_t index, std::index_sequence<I...>)
    {
        bool good = false;
        (void)((index == I && (good = read_text(std::get<I>(texts)), true)) || ...);
        return good;
    }

    bool read_pack(PackTexts& pack) { return read_fields<LocalPack>(pack.fields); }

    bool read_roles(std::pmr::vector<RoleTexts>& roles)
    {
        if (!consume('{'))
            return false;
        // Room for a pack with every role at once: grown step by step, each pack's roles would
        // leave four times their size behind in the records' memory, which is never reused.
        roles.reserve(role_table.size());
        bool members = read_members([&](Text const& key) {
            RoleTexts& role = roles.emplace_back();
            role.key = key;
            return read_role(role);
        });
        if (!members)
            return false;
        // The records keep their roles in a map: written in key order, a key given twice keeping its
        // last value. The stable sort leaves equal keys in file order, so the last of each run wins.
        std::ranges::stable_sort(roles, {}, [](RoleTexts const& role) { return role.key.value; });
        auto last_of_each = std::ranges::unique(roles.rbegin(), roles.rend(), {}, [](RoleTexts const& role) { return role.key.value; });
        roles.erase(roles.begin(), last_of_each.begin().base());
        return true;
    }

    bool read_role(RoleTexts& role) { return read_fields<LocalRole>(role.fields); }

    std::string_view m_text;
    std::size_t m_at { 0 };
    // Decoded and re-escaped forms of the strings that hold escapes; a deque never moves them.
    std::deque<std::string> m_kept;
};

class SizeSink final : public PieceSink {
public:
    void put(std::string_view piece) override { m_size += piece.size(); }
    std::size_t size() const { return m_size; }

private:
    std::size_t m_size { 0 };
};

// What comes before each member of a record: "{" or ",", its name, and the quotation mark that
// opens a string value.
template <class Record>
std::array<std::string, FIELD_COUNT<Record>> const& member_openings()
{
    static auto const openings = [] {
        std::array<std::string, FIELD_COUNT<Record>> made;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((made[I] = std::string(I == 0 ? "{\"" : ",\"") + std::string(FIELD_NAMES<Record>[I]) + "\":"
                   + (std::is_same_v<std::tuple_element_t<I, RecordTexts<Record>>, std::string_view> ? "\"" : "")),
                ...);
        }(std::make_index_sequence<FIELD_COUNT<Record>> {});
        return made;
    }();
    return openings;
}

template <class Record>
void write_fields(PieceSink& sink, RecordTexts<Record> const& texts);

void write_text(PieceSink& sink, std::string_view opening, std::string_view json)
{
    sink.put(opening);
    sink.put(json);
    sink.put("\"");
}

void write_text(PieceSink& sink, std::string_view opening, std::optional<std::string_view> const& json)
{
    sink.put(opening);
    if (!json) {
        sink.put("null");
        return;
    }
    sink.put("\"");
    sink.put(*json);
    sink.put("\"");
}

void write_text(PieceSink& sink, std::string_view opening, bool value)
{
    sink.put(opening);
    sink.put(value ? "true" : "false");
}

template <std::size_t N>
void write_text(PieceSink& sink, std::string_view opening, std::array<std::string_view, N> const& numbers)
{
    sink.put(opening);
    for (std::size_t i = 0; i < N; ++i) {
        sink.put(i == 0 ? "[" : ",");
        sink.put(numbers[i]);
    }
    sink.put("]");
}

void write_text(PieceSink& sink, std::string_view opening, std::pmr::vector<RoleTexts> const& roles)
{
    sink.put(opening);
    sink.put("{");
    for (std::size_t r = 0; r < roles.size(); ++r) {
        sink.put(r == 0 ? "\"" : ",\"");
        sink.put(roles[r].key.json);
        sink.put("\":");
        write_fields<LocalRole>(sink, roles[r].fields);
    }
    sink.put("}");
}

// The members in the order their declaration gives (catalog_records.hpp), as the full writer
// writes them.
template <class Record>
void write_fields(PieceSink& sink, RecordTexts<Record> const& texts)
{
    auto const& openings = member_openings<Record>();
    [&]<std::size_t... I>(std::index_sequence<I...>) { (write_text(sink, openings[I], std::get<I>(texts)), ...); }(std::make_index_sequence<FIELD_COUNT<Record>> {});
    sink.put("}");
}

void write_reply(PieceSink& sink, std::pmr::vector<PackTexts> const& packs)
{
    sink.put("{\"packs\":[");
    for (std::size_t p = 0; p < packs.size(); ++p) {
        if (p > 0)
            sink.put(",");
        write_fields<LocalPack>(sink, packs[p].fields);
    }
    sink.put("]}");
}

// Memory in pieces of 2 MiB backed by large pages. The records of a large catalog take a few
// megabytes, and each small page of fresh memory costs a page fault: on a virtual machine that
// can be more than the whole check of the text.
class LargePageMemory final : public std::pmr::memory_resource {
public:
    static constexpr std::size_t PIECE = 2 << 20;

private:

    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        std::size_t size = (bytes + PIECE - 1) / PIECE * PIECE;
        void* data = ::operator new(size, std::align_val_t { std::max(alignment, PIECE) });
        advise_large_buffer(static_cast<char*>(data), size);
        return data;
    }
    void do_deallocate(void* data, std::size_t, std::size_t alignment) override { ::operator delete(data, std::align_val_t { std::max(alignment, PIECE) }); }
    bool do_is_equal(std::pmr::memory_resource const& other) const noexcept override { return this == &other; }
};

// The reply as pieces of the catalog's bytes, which it keeps, and of the few strings it had to
// spell anew.
class CatalogReply final : public PieceSource {
public:
    explicit CatalogReply(FileBytes catalog)
        : m_catalog(std::move(catalog))
        , m_memory(make_memory(m_catalog.bytes.size(), m_large_pages))
    {
    }

    // Checks the catalog; false leaves it to the full reader.
    bool scan()
    {
        CatalogScanner scanner(m_catalog.bytes);
        if (!scanner.scan(m_packs))
            return false;
        m_kept = scanner.take_kept();
        SizeSink measure;
        write_reply(measure, m_packs);
        m_size = measure.size();
        return true;
    }

    std::size_t size() const override { return m_size; }
    void write(PieceSink& sink) const override { write_reply(sink, m_packs); }
    void release_pages() const override
    {
        if (m_catalog.release)
            m_catalog.release(m_catalog.bytes);
    }

private:
    // Large pages for the records of a catalog of many megabytes; every request for more memory
    // then takes whole large pages, so the first asks for one. A small catalog's few records
    // come from the heap.
    static std::pmr::monotonic_buffer_resource make_memory(std::size_t catalog_bytes, LargePageMemory& large_pages)
    {
        constexpr std::size_t LARGE_CATALOG = 16 << 20;
        if (catalog_bytes < LARGE_CATALOG)
            return std::pmr::monotonic_buffer_resource(std::pmr::new_delete_resource());
        return std::pmr::monotonic_buffer_resource(LargePageMemory::PIECE, &large_pages);
    }

    FileBytes m_catalog;
    LargePageMemory m_large_pages;
    std::pmr::monotonic_buffer_resource m_memory;
    std::pmr::vector<PackTexts> m_packs { &m_memory };
    std::deque<std::string> m_kept;
    std::size_t m_size { 0 };
};

}

std::optional<ReplyText> recompact_local_catalog(FileBytes const& catalog)
{
    auto reply = std::make_shared<CatalogReply>(catalog);
    if (!reply->scan())
        return std::nullopt;
    return ReplyText(std::move(reply));
}

Result<ReplyText> compact_local_catalog(FileBytes const& catalog)
{
    if (auto reply = recompact_local_catalog(catalog))
        return std::move(*reply);
    // The full reader words the message of an invalid catalog, and takes the rare valid one too.
    auto catalog_record = TAMSI_TRY(parse_local_catalog(std::string(catalog.bytes)));
    return write_local_catalog(catalog_record, JsonStyle::Compact);
}

}
