#include "reply_store.hpp"

#include "shell_config.hpp"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <array>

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

bool continues_sequence(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}

std::vector<std::size_t> reply_part_starts(std::string_view text, std::size_t part_bytes)
{
    std::vector<std::size_t> starts { 0 };
    std::size_t const step = std::max<std::size_t>(part_bytes, 1);
    for (std::size_t cut = step; cut < text.size(); cut = starts.back() + step) {
        while (cut < text.size() && continues_sequence(text[cut]))
            ++cut;
        if (cut >= text.size())
            break;
        starts.push_back(cut);
    }
    return starts;
}

ReplyLocation ReplyStore::put(std::string text)
{
    QString path;
    do
        path = QLatin1String(PATH_PREFIX) + fresh_token();
    while (m_replies.contains(path));
    Stored stored;
    stored.starts = reply_part_starts(text, m_part_bytes);
    stored.read.assign(stored.starts.size(), false);
    stored.unread = stored.starts.size();
    stored.text = std::make_shared<std::string const>(std::move(text));
    int const parts = static_cast<int>(stored.starts.size());
    m_replies.emplace(path, std::move(stored));
    QTimer::singleShot(m_expiry_ms, this, [this, path] { m_replies.remove(path); });
    return { path, parts };
}

std::optional<ReplyPart> ReplyStore::take(QString const& path)
{
    qsizetype const slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    auto found = m_replies.find(path.left(slash));
    if (found == m_replies.end())
        return std::nullopt;
    Stored& stored = found.value();
    // The index exactly as the page writes it: decimal digits, no sign, no leading zero.
    QStringView const digits = QStringView(path).mid(slash + 1);
    bool const number = !digits.isEmpty() && digits.size() <= 9 && (digits.size() == 1 || digits[0] != u'0')
        && std::all_of(digits.begin(), digits.end(), [](QChar digit) { return digit >= u'0' && digit <= u'9'; });
    std::size_t const index = number ? digits.toULongLong() : 0;
    if (!number || index >= stored.starts.size() || stored.read[index])
        return std::nullopt;
    stored.read[index] = true;
    std::size_t const start = stored.starts[index];
    std::size_t const end = index + 1 < stored.starts.size() ? stored.starts[index + 1] : stored.text->size();
    ReplyPart part { stored.text, start, end - start };
    if (--stored.unread == 0)
        m_replies.erase(found);
    return part;
}

bool may_read_reply(QByteArray const& method, QUrl const& initiator)
{
    return method == "GET" && initiator.scheme() == QLatin1String(APP_SCHEME) && initiator.host() == QLatin1String(APP_HOST)
        && initiator.port() == -1;
}

}
