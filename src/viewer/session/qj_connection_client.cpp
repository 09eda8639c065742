/*
 * Builds the channel to the client gate and takes it down in reverse, because the stub runs on the
 * connection and the logging code holds only a bare pointer to the manager.
 */
#include "viewer/session/qj_connection_client.h"

#include "qjnet/rpc/qjn_client_connection.h"
#include "support/logs/log_files.h"
#include "viewer/session/pemtor_logging_file_manager.h"

namespace Pemtor {

namespace {

constexpr const char* kClientGateAddress = "qj:0;app:AT_CLIENT_GATE";

} // namespace

QJConnection::Client::Client(QJN_Server& server)
    : _connection(std::make_unique<QJN_Client_Connection>(kClientGateAddress, server, QJN_OBR_NO_BUFFER)),
      _stub(std::make_unique<IPC_Pemtor::Pemtor_client_stub>(_connection->connection())),
      _loggingFileManager(std::make_unique<PemtorLoggingFileManager>())
{
    setLoggingFileManager(_loggingFileManager.get());
}

QJConnection::Client::~Client()
{
    setLoggingFileManager(nullptr);
    _loggingFileManager.reset();
    // The stub was built on this connection, so it goes first.
    _stub.reset();
    _connection.reset();
}

void QJConnection::Client::setCallTimeoutMs(int ms)
{
    _connection->set_peer_timeout_ms(ms);
}

} // namespace Pemtor
