#pragma once

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace tamsi::shell {

// Declares the app scheme to the web engine. Must run before the application object exists.
void register_app_scheme();

// The MIME type an embedded asset is served with, from its file name's extension.
QByteArray asset_mime_type(QString const& path);

// Serves the embedded front end (the Qt resources under ":/ui") at app://tamsi/.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}
