#pragma once

#include "util/result.hpp"

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <optional>

namespace tamsi::shell {

// What a second start hands to the running instance: its whole argument list (the program path
// first) and its working directory.
struct SecondStart {
    QStringList arguments;
    QString working_directory;
};

QByteArray encode_second_start(SecondStart const& start);
std::optional<SecondStart> decode_second_start(QByteArray const& message);

// The local socket the running instance listens on: in the user's runtime folder, which only the
// user can enter.
QString single_instance_socket_path();

// Keeps the program to one process per user. The first start listens on a local socket; a later
// start connects to it, sends its SecondStart and ends.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // This process is the running instance; secondStarted reports later starts.
        Primary,
        // A running instance received this start; this process should end.
        Forwarded,
    };

    Result<Role> acquire(QString const& socket_path, SecondStart const& this_start);

    // Stops listening and removes the socket, for a program that ends without its destructors.
    void release() { m_server.close(); }

signals:
    void secondStarted(QStringList const& arguments, QString const& workingDirectory);

private:
    void accept_connections();

    QLocalServer m_server;
};

}
