#pragma once

#include "util/result.hpp"

#include <QHash>
#include <QJsonValue>
#include <QObject>

#include <functional>

namespace tamsi::shell {

class DeepLinkService;
class MainWindow;

using OperationReply = std::function<void(Result<QJsonValue>)>;

// The platform operations the page may call: events, window queries, a few window actions, the
// file and folder picker, and the start's deep links. Every other operation is refused, so the page
// cannot resize or move the window, or reach anything else of the system, through the shell.
class PlatformOperations : public QObject {
    Q_OBJECT
public:
    PlatformOperations(MainWindow& window, DeepLinkService const& deep_links);

    // Runs `operation` with its JSON arguments and hands `done` the JSON value or the error text.
    // `done` runs within the call, except for the picker, which answers when the user has chosen.
    void call(QString const& operation, QJsonValue const& args, OperationReply done);

    // Forgets the page's event subscriptions, as when the page loads anew.
    void clear_subscriptions();

signals:
    // An event for the page.
    void eventEmitted(QString const& name, QJsonValue const& payload);

private:
    Result<QJsonValue> subscribe(QJsonValue const& args, int change);
    void open_picker(QJsonValue const& args, OperationReply done);

    MainWindow& m_window;
    DeepLinkService const& m_deep_links;
    QHash<QString, int> m_subscriptions;
};

}
