/*
 * Opens a remote file by id or by path on a connection made for that one transfer, learns its
 * length, then moves blocks until close() ends both the file and the connection. The two open()
 * overloads only build their request; openWith() does the shared work and undoes it on failure.
 * Methods that call the service catch its ESL_Exception, so callers see a false result or a
 * cleared block->ok. recv(), send(), length() and close() assert that an open() has succeeded
 * before them.
 */
#include "viewer/playback/file_transfer.h"

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "viewer/playback/file_connection.h"
#include "viewer/translatable_string.h"
#include "viewer/user_messages.h"

ESL_DEBUG_GROUP(file_manager)

using namespace IPC_File_Transfer_io;

namespace Pemtor {

FileTransfer::FileTransfer()
{
    ESL_DEBUG_PRINT(3, "FileTransfer created\n");
}

FileTransfer::~FileTransfer()
{
    // close() asserts _open, so it may not be called after a failed open() or an earlier close().
    if (_open)
        close();
    // Needed when the remote Close() threw: close() then leaves the connection in place.
    _connection.reset();
    ESL_DEBUG_PRINT(3, "FileTransfer destroyed\n");
}

bool FileTransfer::open(int32_t type, int64_t id)
{
    ESL_ASSERT(!_open);
    _name = QString::number(id);
    return openWith([type, id](IFileRW& files, t_open_result* result) {
        t_file_id_descr descriptor{type, id};
        files.OpenByID(result, &descriptor);
    });
}

bool FileTransfer::open(const QString& path, bool forReading, int32_t ioType, int flag)
{
    ESL_ASSERT(!_open);
    _name = path;
    return openWith([&path, forReading, ioType, flag](IFileRW& files, t_open_result* result) {
        // The request points into this array's buffer, so the array must live until Open()
        // returns.
        QByteArray name = path.toLatin1();
        t_open request{forReading, flag == 1, {static_cast<t_io_type>(ioType), name.data(), 0}};
        files.Open(result, &request);
    });
}

bool FileTransfer::openWith(const OpenCall& openCall)
{
    try
    {
        _connection = std::make_unique<FileConnection>();
        t_open_result opened{};
        openCall(_connection->files(), &opened);
        if (!opened.ok)
        {
            ESL_DEBUG_PRINT(0, "FileTransfer::open(): Unable to open file %s on QJ system\n",
                            _name.toUtf8().constData());
            _connection.reset();
            reportCannotDownload();
            return false;
        }
        // From here on a failed start closes the remote file at once.
        _file = opened.file;
        _open = true;
        t_length length{};
        _connection->files().GetLength(&length, &_file);
        if (!length.ok)
        {
            ESL_DEBUG_PRINT(0, "FileTransfer::open(): Unable to get length for file %s\n", _name.toUtf8().constData());
            close();
            reportCannotDownload();
            return false;
        }
        _length = length.length;
        // Zero passes, so an empty remote file opens normally.
        if (_length < 0)
        {
            close();
            return false;
        }
        return true;
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "FileTransfer::open(): Client exception: %s\n", e.message());
        // The exception may come before the remote file was opened or after, from GetLength();
        // _open tells which. close() catches its own exceptions, so none escapes from this
        // handler.
        if (_open)
            close();
        _connection.reset();
        reportCannotDownload();
        return false;
    }
}

void FileTransfer::reportCannotDownload() const
{
    criticalMessage(translate(tsCannotDownload).arg(_name, 0, QLatin1Char(' ')));
}

void FileTransfer::recv(t_recv_block* block)
{
    ESL_ASSERT(_open);
    try
    {
        _connection->files().BlockRecv(block, &_file);
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "FileTransfer::recv(): Client exception: %s\n", e.message());
        // The block is the caller's and may still hold ok from earlier use; a failed call must not
        // pass for data.
        block->ok = false;
        reportCannotDownload();
    }
}

bool FileTransfer::send(const char* data, uint32_t size)
{
    ESL_ASSERT(_open);
    // Starts false, so that a call that throws ends like a refused block, with the same log line
    // and result.
    bool sent = false;
    try
    {
        t_send_block block{_file, {size, const_cast<char*>(data)}};
        sent = _connection->files().BlockSend(&block);
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(1, "FileTransfer::send(): Client exception: %s\n", e.message());
    }
    if (!sent)
        ESL_DEBUG_PRINT(0, "FileTransfer::send(). BlockSend returns 0!\n");
    return sent;
}

void FileTransfer::close()
{
    ESL_ASSERT(_open);
    // Cleared before the remote call: if that throws, the destructor must not try to close the
    // file a second time.
    _open = false;
    try
    {
        if (!_connection->files().Close(&_file))
            ESL_DEBUG_PRINT(0, "FileTransfer::close(): Unable to close file %s on QJ system\n",
                            _name.toUtf8().constData());
        _connection.reset();
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "FileTransfer::close(): Client exception: %s\n", e.message());
    }
}

// The length as read once in openWith(); it does not follow a file that grows during the transfer.
int64_t FileTransfer::length() const
{
    ESL_ASSERT(_open);
    return _length;
}

} // namespace Pemtor
