#include "reply_store.hpp"

#include "shell_config.hpp"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <utility>

namespace tamsi::shell {

namespace {

// 128 bits from the system's random source, as 32 hexadecimal digits.
QString fresh_token()
{
    std::array<quint32, 4> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QString token;
    for (quint32 word : words)
        token += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return token;
}

// An index exactly as the page writes it: decimal digits, no sign, no leading zero.
std::optional<std::size_t> index_of(QStringView digits)
{
    bool const number = !digits.isEmpty() && digits.size() <= 9 && (digits.size() == 1 || digits[0] != u'0')
        && std::all_of(digits.begin(), digits.end(), [](QChar digit) { return digit >= u'0' && digit <= u'9'; });
    if (!number)
        return std::nullopt;
    return digits.toULongLong();
}

}

StringList::StringList(std::shared_ptr<StoredText const> text, std::vector<ReplyOutline::Span> strings)
    : m_text(std::move(text))
    , m_strings(std::move(strings))
{
    m_size = 1;
    for (ReplyOutline::Span const& span : m_strings) {
        m_starts.push_back(m_size);
        m_size += span.length + 1;
    }
    // "[]" for no string at all, which has no comma to stand in for the bracket.
    m_size = std::max<std::size_t>(m_size, 2);
}

void StringList::copy_to(std::size_t offset, std::size_t count, char* out) const
{
    while (count > 0) {
        if (offset == 0 || offset + 1 == m_size) {
            *out++ = offset == 0 ? '[' : ']';
            ++offset;
            --count;
            continue;
        }
        std::size_t const index = static_cast<std::size_t>(std::ranges::upper_bound(m_starts, offset) - m_starts.begin()) - 1;
        ReplyOutline::Span const& span = m_strings[index];
        std::size_t const within = offset - m_starts[index];
        if (within == span.length) {
            *out++ = ',';
            ++offset;
            --count;
            continue;
        }
        std::size_t const length = std::min(count, span.length - within);
        // The text's pages that the copies bring back leave again whenever they move on to another
        // block of it: the system maps a whole block of its file cache (up to 2 MiB) for each page
        // read, so the images of a thousand cards, one every 100 KB of a mapped catalog, would
        // otherwise bring back all of it. Strings are mostly asked for in order, so a whole
        // reply's copy lets go of each block once.
        if (std::size_t const block = (span.offset + within) / BLOCK_BYTES; block != m_block) {
            m_text->release_pages();
            m_block = block;
        }
        m_text->visit(span.offset + within, length, [&](std::string_view stretch) {
            std::memcpy(out, stretch.data(), stretch.size());
            out += stretch.size();
        });
        offset += length;
        count -= length;
    }
}

unsigned char StringList::high_bits() const
{
    unsigned char seen = 0;
    for (ReplyOutline::Span const& span : m_strings)
        m_text->visit(span.offset, span.length, [&](std::string_view stretch) { seen |= tamsi::high_bits(stretch); });
    return seen;
}

std::string StringList::str() const
{
    std::string text(m_size, '\0');
    copy_to(0, m_size, text.data());
    return text;
}

PreparedReply prepare_reply(ReplyText text)
{
    auto stored = std::make_shared<StoredText const>(std::move(text));
    ReplyOutline outline = outline_reply(*stored);
    // The outline has read the whole text; the page reads only the strings it wants, as it wants
    // them, and each read lets their pages go again (see StringList::copy_to). So a catalog of
    // 100 MB does not sit in the process's memory while the page reads its cards.
    stored->release_pages();
    return { std::move(stored), std::move(outline) };
}

ReplyLocation ReplyStore::put(PreparedReply reply)
{
    QString path;
    do
        path = QLatin1String(PATH_PREFIX) + fresh_token();
    while (m_replies.contains(path));
    int const strings = static_cast<int>(reply.outline.strings.size());
    Stored stored;
    stored.text = std::move(reply.text);
    stored.outline = std::move(reply.outline.text);
    stored.strings = std::move(reply.outline.strings);
    m_replies.emplace(path, std::move(stored));
    QTimer::singleShot(m_expiry_ms, this, [this, path] { m_replies.remove(path); });
    return { path, strings };
}

std::optional<ReplyStore::Read> ReplyStore::read(QString const& path)
{
    constexpr qsizetype PREFIX_LENGTH = sizeof(PATH_PREFIX) - 1;
    if (!path.startsWith(QLatin1String(PATH_PREFIX)))
        return std::nullopt;
    qsizetype const slash = path.indexOf(QLatin1Char('/'), PREFIX_LENGTH);
    if (slash < 0)
        return std::nullopt;
    auto found = m_replies.find(path.left(slash));
    if (found == m_replies.end())
        return std::nullopt;
    Stored& stored = found.value();
    QStringView const rest = QStringView(path).mid(slash + 1);
    if (rest == u"outline") {
        std::optional<std::string> outline = std::exchange(stored.outline, std::nullopt);
        if (!outline)
            return std::nullopt;
        return Read(std::move(*outline));
    }
    constexpr QStringView STRINGS = u"strings/";
    if (rest.startsWith(STRINGS))
        return read_strings(stored, rest.mid(STRINGS.size()));
    if (rest == u"release") {
        m_replies.erase(found);
        return Read(std::string());
    }
    return std::nullopt;
}

std::optional<ReplyStore::Read> ReplyStore::read_strings(Stored const& stored, QStringView list) const
{
    std::vector<ReplyOutline::Span> spans;
    // Each item is an index, or a run of them written "<first>-<last>".
    for (QStringView item : list.split(u',')) {
        qsizetype const dash = item.indexOf(u'-');
        std::optional<std::size_t> const first = index_of(dash < 0 ? item : item.left(dash));
        std::optional<std::size_t> const last = dash < 0 ? first : index_of(item.mid(dash + 1));
        if (!first || !last || *first > *last || *last >= stored.strings.size() || *last - *first >= STRINGS_PER_READ - spans.size())
            return std::nullopt;
        spans.insert(spans.end(), stored.strings.begin() + static_cast<std::ptrdiff_t>(*first), stored.strings.begin() + static_cast<std::ptrdiff_t>(*last) + 1);
    }
    return Read(StringList(stored.text, std::move(spans)));
}

bool may_read_reply(QByteArray const& method, QUrl const& initiator)
{
    return method == "GET" && initiator.scheme() == QLatin1String(APP_SCHEME) && initiator.host() == QLatin1String(APP_HOST)
        && initiator.port() == -1;
}

}
