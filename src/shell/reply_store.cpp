#include "reply_store.hpp"

#include "shell_config.hpp"

#include <QRandomGenerator>
#include <QTimer>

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

}

QString ReplyStore::put(std::string text)
{
    QString path;
    do
        path = QLatin1String(PATH_PREFIX) + fresh_token();
    while (m_replies.contains(path));
    m_replies.insert(path, std::move(text));
    QTimer::singleShot(m_expiry_ms, this, [this, path] { m_replies.remove(path); });
    return path;
}

std::optional<std::string> ReplyStore::take(QString const& path)
{
    auto found = m_replies.find(path);
    if (found == m_replies.end())
        return std::nullopt;
    std::string text = std::move(found.value());
    m_replies.erase(found);
    return text;
}

bool may_read_reply(QByteArray const& method, QUrl const& initiator)
{
    return method == "GET" && initiator.scheme() == QLatin1String(APP_SCHEME) && initiator.host() == QLatin1String(APP_HOST)
        && initiator.port() == -1;
}

}
