#include "app_scheme.hpp"

#include "reply_store.hpp"
#include "shell_config.hpp"

#include <QBuffer>
#include <QFile>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <variant>

namespace tamsi::shell {

void register_app_scheme()
{
    QWebEngineUrlScheme scheme(APP_SCHEME);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A secure context (HTTPS requests, no mixed content) whose module scripts load under CORS. It
    // is deliberately not a local scheme: the engine denies local pages every network request
    // unless they may also ignore cross-origin rules, while the catalog needs plain CORS.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QByteArray asset_mime_type(QString const& path)
{
    static constexpr std::array<std::pair<char const*, char const*>, 12> TYPES { {
        { ".html", "text/html;charset=utf-8" },
        { ".js", "text/javascript;charset=utf-8" },
        { ".mjs", "text/javascript;charset=utf-8" },
        { ".css", "text/css;charset=utf-8" },
        { ".json", "application/json" },
        { ".png", "image/png" },
        { ".svg", "image/svg+xml" },
        { ".ico", "image/x-icon" },
        { ".webp", "image/webp" },
        { ".woff2", "font/woff2" },
        { ".woff", "font/woff" },
        { ".txt", "text/plain;charset=utf-8" },
    } };
    for (auto const& [extension, type] : TYPES) {
        if (path.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return type;
    }
    return "application/octet-stream";
}

namespace {

// A list of a reply's strings as a response body, copied straight from the reply's text as the
// engine reads it, on a thread of its own: the text stays unchanged while any body refers to it.
class StringListBody : public QIODevice {
public:
    StringListBody(StringList strings, QObject* parent)
        : QIODevice(parent)
        , m_strings(std::move(strings))
    {
        open(QIODevice::ReadOnly);
    }
    // What the last copies brought back of the text's pages leaves too.
    ~StringListBody() override { m_strings.release_pages(); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(m_strings.size()); }

protected:
    qint64 readData(char* data, qint64 max_size) override
    {
        qint64 const count = std::min(max_size, size() - pos());
        if (count <= 0)
            return 0;
        m_strings.copy_to(static_cast<std::size_t>(pos()), static_cast<std::size_t>(count), data);
        return count;
    }
    qint64 writeData(char const*, qint64) override { return -1; }

private:
    StringList m_strings;
};

}

AppSchemeHandler::AppSchemeHandler(ReplyStore& replies, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_replies(replies)
{
}

void AppSchemeHandler::serve_reply(QWebEngineUrlRequestJob* job, QString const& path)
{
    if (!may_read_reply(job->requestMethod(), job->initiator())) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    std::optional<ReplyStore::Read> read = m_replies.read(path);
    if (!read) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // JSON, served as text for the page to parse. Text that is all ASCII reads the same in
    // Latin-1, which the engine turns into a string of one byte a character, as the page's JSON
    // reader reads fastest; other text is read as UTF-8, two bytes a character.
    auto type = [](unsigned char seen) -> QByteArray { return seen < 0x80 ? "text/plain;charset=iso-8859-1" : "text/plain;charset=utf-8"; };
    if (auto* strings = std::get_if<StringList>(&*read)) {
        unsigned char const seen = strings->high_bits();
        job->reply(type(seen), new StringListBody(std::move(*strings), job));
        return;
    }
    std::string const& text = std::get<std::string>(*read);
    auto* body = new QBuffer(job);
    body->setData(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    job->reply(type(high_bits(text)), body);
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    QUrl const url = job->requestUrl();
    if (job->requestMethod() != "GET" || url.host() != QLatin1String(APP_HOST)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1String(ReplyStore::PATH_PREFIX))) {
        serve_reply(job, path);
        return;
    }
    if (path.isEmpty() || path == QLatin1String("/"))
        path = QStringLiteral("/index.html");
    // Only the front end's own files: no step out of its folder.
    if (path.split(QLatin1Char('/')).contains(QLatin1String(".."))) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    QFile file(QStringLiteral(":/ui") + path);
    if (!file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(file.readAll());
    job->reply(asset_mime_type(path), body);
}

}
