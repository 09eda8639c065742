// The connection's channel to the QJ system's client gate: the generated stub
// over it, and the logging file manager that lives as long as the channel.
#pragma once

#include <memory>

#include "ipc/pemtor.h"
#include "viewer/session/qj_connection.h"

class QJN_Client_Connection;
class QJN_Server;

namespace Pemtor {

class PemtorLoggingFileManager;

class QJConnection::Client
{
public:
    // Opens "qj:0;app:AT_CLIENT_GATE" without buffering and registers the
    // logging file manager; throws ESL_Exception when the channel cannot open.
    explicit Client(QJN_Server& server);
    // Unregisters the logging file manager before deleting it, so a later log
    // refresh or upload does nothing.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    IPC_Pemtor::Pemtor_client_stub* pemtor() const { return _stub.get(); }
    // How long each later call waits for the QJ system.
    void setCallTimeoutMs(int ms);

private:
    std::unique_ptr<QJN_Client_Connection> _connection;
    std::unique_ptr<IPC_Pemtor::Pemtor_client_stub> _stub;
    std::unique_ptr<PemtorLoggingFileManager> _loggingFileManager;
};

} // namespace Pemtor
