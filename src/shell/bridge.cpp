#include "bridge.hpp"

#include "byte_arguments.hpp"
#include "shell_operations.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>

namespace tamsi::shell {

namespace {

QString json_text(QJsonValue const& value)
{
    // QJsonDocument writes only objects and arrays; a one-element array carries any value.
    QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A command's answer, which is JSON text already.
Result<QString> command_reply(Reply const& result)
{
    if (!result)
        return failure(result.error());
    return QString::fromStdString(*result);
}

}

Bridge::Bridge(Context context, ShellOperations& operations, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_operations(operations)
{
}

void Bridge::reply(int call_id, Result<QString> const& result)
{
    emit replied(call_id, result.has_value(), result ? *result : QString::fromStdString(result.error()));
}

void Bridge::invoke(int callId, QString const& name, QString const& argsJson, QJsonObject const& byteArgs)
{
    std::string command = name.toStdString();
    auto args = restore_byte_arguments(command, argsJson.toStdString(), byteArgs);
    if (!args)
        return reply(callId, failure(args.error()));
    Command const* found = find_command(command);
    if (!found || found->thread == CommandThread::Ui)
        return reply(callId, command_reply(dispatch_command(m_context, command, *args)));
    // The answer comes back to the UI thread; it is dropped if the bridge has gone by then.
    QThreadPool::globalInstance()->start([this, context = m_context, callId, command, args = std::move(*args)] {
        Reply result = dispatch_command(context, command, args);
        QMetaObject::invokeMethod(this, [this, callId, result] { reply(callId, command_reply(result)); }, Qt::QueuedConnection);
    });
}

void Bridge::platform(int callId, QString const& operation, QString const& argsJson)
{
    QJsonParseError error {};
    QJsonDocument document = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(argsJson).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return reply(callId, failure("invalid args for operation " + operation.toStdString() + ": not JSON"));
    m_operations.call(operation, document.array().at(0), [this, callId](Result<QJsonValue> result) {
        if (!result)
            return reply(callId, failure(std::move(result.error())));
        reply(callId, json_text(*result));
    });
}

void Bridge::send_event(QString const& name, QJsonValue const& payload)
{
    emit eventSent(name, json_text(payload));
}

}
