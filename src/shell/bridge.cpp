/*
 * Carries calls from the page to commands and shell operations, and sends results back as signals
 * tagged with the caller's id. Commands run either on the calling thread or on the thread pool,
 * while shell operations report through a callback; both paths end in reply. There a large answer
 * is put in the reply store and announced by its location, and other answers travel in the signal
 * itself. Events take a separate signal without an id.
 */
#include "bridge.hpp"

#include "reply_store.hpp"
#include "shell_operations.hpp"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>

namespace tamsi::shell {

namespace {

QByteArray json_text(QJsonValue const& value)
{
    // QJsonDocument writes only objects and arrays; a one-element array carries any value.
    QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // Compact output has no padding, so dropping the first and last byte removes just the
    // brackets: [null] becomes null.
    return array.mid(1, array.size() - 2);
}

}

Bridge::Bridge(Context context, ShellOperations& operations, ReplyStore& replies, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_operations(operations)
    , m_replies(replies)
{
}

// Uses no bridge members, so pool threads can call it and prepare a large reply away from the UI
// thread.
Bridge::Answer Bridge::answer_of(Reply result)
{
    // A command's value is JSON text already: a large one goes to the page as it is.
    if (result && result->size() >= LARGE_REPLY_BYTES)
        return prepare_reply(std::move(*result));
    return result;
}

void Bridge::reply(int call_id, Answer answer)
{
    if (auto* large = std::get_if<PreparedReply>(&answer)) {
        // The text is stored before the signal goes out, so the path is already valid when the
        // page learns it.
        ReplyLocation const location = m_replies.put(std::move(*large));
        return emit replyReady(call_id, location.path, location.strings);
    }
    Reply& result = std::get<Reply>(answer);
    if (!result)
        return emit replied(call_id, false, QString::fromStdString(result.error()));
    emit replied(call_id, true, QString::fromStdString(std::move(*result).str()));
}

void Bridge::invoke(int callId, QString const& name, QString const& argsJson)
{
    std::string command = name.toStdString();
    std::string args = argsJson.toStdString();
    Command const* found = find_command(command);
    // An unknown name is also dispatched here, and dispatch_command supplies its answer.
    if (!found || found->thread == CommandThread::Ui)
        return reply(callId, answer_of(dispatch_command(m_context, command, args)));
    // The answer comes back to the UI thread through the application, which outlives the bridge,
    // and is dropped there if the bridge has gone by then.
    QThreadPool::globalInstance()->start([bridge = QPointer<Bridge>(this), context = m_context, callId, command, args = std::move(args)] {
        // The command runs while `answer` is being captured, still on the pool thread; only the
        // lambda's body is queued to the UI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [bridge, callId, answer = answer_of(dispatch_command(context, command, args))]() mutable {
                if (bridge)
                    bridge->reply(callId, std::move(answer));
            },
            Qt::QueuedConnection);
    });
}

void Bridge::platform(int callId, QString const& operation, QString const& argsJson)
{
    QJsonParseError error {};
    // The brackets let a bare value parse: 5 becomes [5], and at(0) takes it out again. Empty args
    // give an empty array, so the operation receives an undefined value.
    QJsonDocument document = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(argsJson).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return reply(callId, failure("invalid args for operation " + operation.toStdString() + ": not JSON"));
    m_operations.call(operation, document.array().at(0), [this, callId](Result<QJsonValue> result) {
        if (!result)
            return reply(callId, failure(std::move(result.error())));
        // This text skips answer_of, so it is sent in the signal whatever its size.
        reply(callId, json_text(*result).toStdString());
    });
}

void Bridge::send_event(QString const& name, QJsonValue const& payload)
{
    emit eventSent(name, QString::fromUtf8(json_text(payload)));
}

}
