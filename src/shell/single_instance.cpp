#include "single_instance.hpp"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLockFile>

#include <fmt/format.h>
#include <memory>
#include <unistd.h>

namespace tamsi::shell {

namespace {

constexpr int CONNECT_TIMEOUT_MS = 2000;
constexpr int WRITE_TIMEOUT_MS = 5000;
constexpr int LOCK_TIMEOUT_MS = 10000;

std::string text(QString const& value)
{
    return value.toStdString();
}

// Sends this start to a listening instance. False when no instance listens at the path.
Result<bool> forward_to_running_instance(QString const& socket_path, SecondStart const& start)
{
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (!socket.waitForConnected(CONNECT_TIMEOUT_MS))
        return false;
    socket.write(encode_second_start(start));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(WRITE_TIMEOUT_MS))
            return failure(fmt::format("could not hand this start to the running instance: {}", text(socket.errorString())));
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(WRITE_TIMEOUT_MS);
    return true;
}

}

QByteArray encode_second_start(SecondStart const& start)
{
    QJsonObject message;
    message["arguments"] = QJsonArray::fromStringList(start.arguments);
    message["workingDirectory"] = start.working_directory;
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

std::optional<SecondStart> decode_second_start(QByteArray const& message)
{
    QJsonParseError error {};
    QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject object = document.object();
    if (!object["arguments"].isArray() || !object["workingDirectory"].isString())
        return std::nullopt;
    SecondStart start;
    for (QJsonValue const& argument : object["arguments"].toArray()) {
        if (!argument.isString())
            return std::nullopt;
        start.arguments.append(argument.toString());
    }
    start.working_directory = object["workingDirectory"].toString();
    return start;
}

QString single_instance_socket_path()
{
    QString const name = QStringLiteral("com.qorv.tamsi-cursors");
#ifdef _WIN32
    // A named pipe; the user's name keeps two users' instances apart.
    return name + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
#else
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir(runtime).filePath(name + QStringLiteral(".sock"));
    // Without a runtime folder the shared temporary folder serves; the user id keeps users apart and
    // the socket is made accessible to its user only.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2.sock").arg(name).arg(::getuid()));
#endif
}

Result<SingleInstanceGuard::Role> SingleInstanceGuard::acquire(QString const& socket_path, SecondStart const& this_start)
{
    // Two starts at the same moment must not both find no instance and both listen: the check and
    // the listen happen under one lock. A lock left by a process that died is taken over.
#ifdef _WIN32
    // A pipe name is no path; its lock lies in the temporary folder.
    QString const lock_path = QDir(QDir::tempPath()).filePath(socket_path + QStringLiteral(".lock"));
#else
    QString const lock_path = socket_path + QStringLiteral(".lock");
#endif
    QLockFile lock(lock_path);
    if (!lock.tryLock(LOCK_TIMEOUT_MS))
        return failure(fmt::format("could not lock {}", text(lock_path)));

    if (TAMSI_TRY(forward_to_running_instance(socket_path, this_start)))
        return Role::Forwarded;

    // Nobody answers, so a socket file at the path is left over from an instance that ended.
    QLocalServer::removeServer(socket_path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(socket_path))
        return failure(fmt::format("could not listen on {}: {}", text(socket_path), text(m_server.errorString())));
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::accept_connections);
    return Role::Primary;
}

void SingleInstanceGuard::accept_connections()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // A second start writes its message and disconnects; the message is complete only then.
        auto message = std::make_shared<QByteArray>();
        auto finished = std::make_shared<bool>(false);
        auto finish = [this, socket, message, finished] {
            if (*finished)
                return;
            *finished = true;
            message->append(socket->readAll());
            socket->deleteLater();
            if (auto start = decode_second_start(*message))
                emit secondStarted(start->arguments, start->working_directory);
        };
        connect(socket, &QLocalSocket::readyRead, socket, [socket, message] { message->append(socket->readAll()); });
        connect(socket, &QLocalSocket::disconnected, this, finish);
        if (socket->state() != QLocalSocket::ConnectedState)
            finish();
    }
}

}
