// Messages between instances of one program: the first listens on a local
// socket of this user, named from the application id; a later one finds it
// there and sends its message instead of starting.
#pragma once

#include <QObject>
#include <QString>
#include <cstddef>

#include "esl/esl_socket_path.h"

class QLocalServer;
class QLocalSocket;

class InstanceMessenger : public QObject
{
    Q_OBJECT

public:
    // Qt's local sockets refuse a path that fills sun_path to its last byte
    // but the terminating zero ("Name error", "Invalid name"), which the
    // kernel takes.
    static constexpr size_t maxSocketPathLength = ESL_Socket_Path::max_length - 1;

    explicit InstanceMessenger(const QString& id, QObject* parent = nullptr);
    ~InstanceMessenger() override;

    const QString& id() const { return id_; }
    // The socket in the private runtime folder; empty when there is none.
    QString socketPath() const;
    // True when an instance listens for this id.
    bool isRunning() const;
    // Listens for this id; false when another instance listens already or
    // the socket cannot be made, with a warning that says why (such as a
    // runtime folder so long that no socket path in it fits a Unix socket
    // address). A socket file left by a dead instance is removed first.
    bool startListening();
    bool isListening() const;
    // Sends the message within the time-out, counted in whole seconds (so
    // 999 ms leave one attempt that does not wait); true when all its bytes
    // went out.
    bool sendMessage(const QString& message, int timeoutMs);

signals:
    void messageReceived(const QString& message);

private:
    void acceptConnections();
    void watchConnection(QLocalSocket* socket);

    QString id_;
    QLocalServer* server_ = nullptr;
};
