#pragma once

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace tamsi::shell {

// Declares the app scheme to the web engine. Must run before the application object exists.
void register_app_scheme();

// The MIME type an embedded asset is served with, from its file name's extension.
QByteArray asset_mime_type(QString const& path);

class ReplyStore;

// Serves the embedded front end (the Qt resources under ":/ui") at app://tamsi/, and the large
// command replies of `replies` to the app's own document (see ReplyStore).
class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit AppSchemeHandler(ReplyStore& replies, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    void serve_reply(QWebEngineUrlRequestJob* job, QString const& path);

    ReplyStore& m_replies;
};

}
