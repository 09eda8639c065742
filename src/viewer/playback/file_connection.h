// The channel one open remote file travels on: an RPC connection to the QJ
// system's file service through the tunnel, with the file interface's stub.
#pragma once

#include <memory>

#include "ipc/file_rw.h"

class QJN_Client_Connection;

namespace Pemtor {

class FileConnection
{
public:
    // Opens "qj:0;app:AT_FILE_MANAGER" without buffering on the program's
    // network server; throws ESL_Exception when the channel cannot be opened.
    FileConnection();
    ~FileConnection();
    FileConnection(const FileConnection&) = delete;
    FileConnection& operator=(const FileConnection&) = delete;

    IPC_File_Transfer_io::IFileRW& files() { return *_stub; }

private:
    std::unique_ptr<QJN_Client_Connection> _connection;
    std::unique_ptr<IPC_File_Transfer_io::IFileRW_client_stub> _stub;
};

} // namespace Pemtor
