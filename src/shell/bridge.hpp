#pragma once

#include "commands/commands.hpp"
#include "reply_store.hpp"

#include <QJsonValue>
#include <QObject>

#include <variant>

namespace tamsi::shell {

class ShellOperations;

// The object the page reaches through the web channel. It passes command calls to the core
// dispatcher and platform calls to the shell's own operations, and answers each call by its id:
// through `replied` with the JSON text of the value or the error text unchanged, or, for a value of
// LARGE_REPLY_BYTES or more, through `replyReady` with the path under the app scheme where the page
// reads it in outline (see ReplyStore).
class Bridge : public QObject {
    Q_OBJECT
public:
    // From this size on a value goes through the app scheme: below it, the web channel's own cost
    // is smaller than a request's.
    static constexpr std::size_t LARGE_REPLY_BYTES = 64 * 1024;

    Bridge(Context context, ShellOperations& operations, ReplyStore& replies, QObject* parent = nullptr);

    // Runs the named command with the JSON text of its arguments, byte arguments included (as
    // arrays of integers, which the dispatcher decodes). Worker commands run on the thread pool, all others right
    // here on the UI thread, one at a time.
    Q_INVOKABLE void invoke(int callId, QString const& name, QString const& argsJson);
    Q_INVOKABLE void platform(int callId, QString const& operation, QString const& argsJson);

    // Sends an event to the page.
    void send_event(QString const& name, QJsonValue const& payload);

    // The window has gone; commands that need it answer that it is unavailable.
    void forget_window() { m_context.window = nullptr; }

signals:
    void replied(int callId, bool ok, QString const& value);
    void replyReady(int callId, QString const& path, int strings);
    void eventSent(QString const& name, QString const& payloadJson);

private:
    // A command's answer as the UI thread files it: a large value comes with its outline, made
    // on the thread that ran the command.
    using Answer = std::variant<Reply, PreparedReply>;
    static Answer answer_of(Reply result);

    // The one place a call is answered: the JSON text of its value, its error text, or where the
    // page reads a large value.
    void reply(int call_id, Answer answer);

    Context m_context;
    ShellOperations& m_operations;
    ReplyStore& m_replies;
};

}
