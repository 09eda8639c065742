// One open file of the QJ system's file service, opened by id or by path, on
// a channel of its own; it reads or writes the file block by block.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "ipc/file_rw.h"
#include "ipc/file_transfer.h"

namespace Pemtor {

class FileConnection;

class FileTransfer
{
public:
    FileTransfer();
    // Closes the remote file when it is still open.
    ~FileTransfer();
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;

    // Each false has been logged and, except for a negative length, shown.
    bool open(int32_t type, int64_t id);
    bool open(const QString& path, bool forReading, int32_t ioType, int flag);
    // Fills block; ok is false when the service refused or the call failed
    // (a failed call is shown). The caller frees the block's bytes.
    void recv(IPC_File_Transfer_io::t_recv_block* block);
    // False (logged, not shown) when the service refused the block or the call
    // failed: the caller reports it once the transfer is over.
    bool send(const char* data, uint32_t size);
    void close();

    int64_t length() const;
    bool isOpen() const { return _open; }
    // The id in decimal or the remote path, as messages name the file.
    const QString& name() const { return _name; }

private:
    using OpenCall = std::function<void(IPC_File_Transfer_io::IFileRW&, IPC_File_Transfer_io::t_open_result*)>;
    bool openWith(const OpenCall& openCall);
    void reportCannotDownload() const;

    bool _open = false;
    std::unique_ptr<FileConnection> _connection;
    IPC_File_Transfer_io::t_file _file{};
    QString _name;
    int64_t _length = 0;
};

} // namespace Pemtor
