#include "viewer/playback/file_connection.h"

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "qjnet/rpc/qjn_client_connection.h"
#include "qjnet/server/qjn_net_settings.h"
#include "qjnet/server/qjn_srv.h"

ESL_DEBUG_GROUP(file_manager)

namespace Pemtor {

namespace {

constexpr const char* kFileServiceAddress = "qj:0;app:AT_FILE_MANAGER";

// The server the QJ connection's tunnel runs on; without one (signed out)
// the channel fails the way a refused one does.
QJN_Server& programServer()
{
    QJN_Srv* server = QJN_Net_Settings::current_server();
    if (!server)
        throw ESL_Exception("Failed to establish connection to %s",
                            QJN_Client_Connection::full_address(kFileServiceAddress, QJN_OBR_NO_BUFFER).c_str());
    return *server;
}

} // namespace

FileConnection::FileConnection()
    : _connection(std::make_unique<QJN_Client_Connection>(kFileServiceAddress, programServer(), QJN_OBR_NO_BUFFER)),
      _stub(std::make_unique<IPC_File_Transfer_io::IFileRW_client_stub>(_connection->connection()))
{
    ESL_DEBUG_PRINT(2, "FileConnection '%s' created\n", _connection->name().c_str());
}

FileConnection::~FileConnection()
{
    ESL_DEBUG_PRINT(2, "FileConnection '%s' destroyed\n", _connection->name().c_str());
    _stub.reset();
    _connection.reset();
}

} // namespace Pemtor
