#pragma once

#include "util/result.hpp"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

#include <functional>

namespace tamsi::shell {

class DeepLinkService;
class MainWindow;

using OperationReply = std::function<void(Result<QJsonValue>)>;

// The shell's own operations, which the page reaches beside the core's commands: exactly those the
// page uses (event subscriptions, the window's position and scale for the title-bar drag, showing,
// minimizing and destroying the window, its always-on-top, the folder picker and the start's deep
// links). They are declared once, as a table in the source file; every other name is refused, so
// the page cannot resize or move the window, or reach anything else of the system, through the shell.
class ShellOperations : public QObject {
    Q_OBJECT
public:
    ShellOperations(MainWindow& window, DeepLinkService const& deep_links);

    // Runs `operation` with its JSON arguments and hands `done` the JSON value or the error text.
    // `done` runs within the call, except for the picker, which answers when the user has chosen.
    void call(QString const& operation, QJsonValue const& args, OperationReply done);

    // Forgets the page's event subscriptions, as when the page loads anew.
    void clear_subscriptions();

    // One call as the table's operations see it.
    struct Call {
        QString const& operation;
        QJsonObject args;

        // The argument `key`, which must be a QString or a bool; otherwise the error
        // "invalid args `{key}` for operation `{operation}`: expected ...".
        template <class T>
        Result<T> argument(QString const& key) const;
    };

private:
    // An operation of the table: it answers at once.
    using Operation = std::function<Result<QJsonValue>(ShellOperations& self, MainWindow& window, Call const& call)>;
    // Every operation but the picker, by name; built on first use and kept.
    static QHash<QString, Operation> const& operations();

    Result<QJsonValue> subscribe(Call const& call, int change);
    void open_picker(QJsonValue const& args, OperationReply done);

    MainWindow& m_window;
    DeepLinkService const& m_deep_links;
    QHash<QString, int> m_subscriptions;
};

}
