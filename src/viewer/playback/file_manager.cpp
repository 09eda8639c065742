/*
 * Copies files between the remote file service and the local disk, block by block. A download by
 * id is a state machine: start() opens the local file and numbers the run, downloadBlock() does
 * one step, driven by a timer or, when synchronous, by a loop, and stop() ends the run and
 * announces the result. Progress callbacks, slots and message boxes may stop a run or start
 * another, so code that has called out checks the run number before it goes on. Transfers by path
 * work in one blocking loop on local variables and share only the flag that keeps them from
 * nesting.
 */
#include "viewer/playback/file_manager.h"

#include <QFile>
#include <algorithm>

#include "esl/esl_debug_group.h"
#include "esl/esl_singleton.h"
#include "ipc/ipc_free_guard.h"
#include "media/progress_callback.h"
#include "viewer/playback/file_transfer.h"
#include "viewer/translatable_string.h"
#include "viewer/user_messages.h"

ESL_DEBUG_GROUP(file_manager)

using namespace IPC_File_Transfer_io;

namespace Pemtor {

namespace {

QString withFileName(TranslatableString id, const QString& fileName)
{
    return translate(id).arg(fileName, 0, QLatin1Char(' '));
}

// Files the viewer makes hold recordings and logs: only the user reads them.
bool openForWriting(QFile& file)
{
    // WriteOnly also empties an existing file, so no old content trails a shorter download.
    return file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Works in double, so the product cannot overflow, and drops the fraction: 1 of 3 gives 33.
// Callers get here only after a block of a file with a length above 0, so whole is not zero. A
// last block that runs past the announced length gives more than 100.
int percentOf(int64_t part, int64_t whole)
{
    return static_cast<int>(static_cast<double>(part) * 100.0 / whole);
}

// Marks a transfer by path as running while it lives.
class PathTransferMark
{
public:
    explicit PathTransferMark(bool& running) : _running(running) { _running = true; }
    ~PathTransferMark() { _running = false; }
    // A copy's destructor would clear the flag while the transfer still runs.
    PathTransferMark(const PathTransferMark&) = delete;
    PathTransferMark& operator=(const PathTransferMark&) = delete;

private:
    bool& _running;
};

} // namespace

FileManager* FileManager::instance()
{
    return ESL_Singleton<FileManager>::instance();
}

FileManager::FileManager()
{
    // A single shot of 0 ms runs one step per pass of the event loop, which keeps the GUI
    // responsive; each step that leaves the run going arms it again.
    _nextBlock.setSingleShot(true);
    _nextBlock.setInterval(0);
    connect(&_nextBlock, &QTimer::timeout, this, &FileManager::downloadBlock);
}

FileManager::~FileManager()
{
    // Goes idle directly instead of through stop(), so no callback or slot is called during
    // destruction.
    _nextBlock.stop();
    _state = kIdle;
    _localFile.reset();
    _transfer.reset();
}

// Replaces a running download, whose end is announced first. A file whose announced length is over
// maxBytes is refused before the local file is touched; one of exactly maxBytes is accepted. True
// means finished successfully when synchronous, but only started when not.
bool FileManager::download(int32_t type, int64_t id, const QString& localPath, bool synchronous,
                           Quib::IProgressCallback* progress, int64_t maxBytes)
{
    stop(false);
    _exceededLimit = false;
    auto transfer = std::make_shared<FileTransfer>();
    if (!transfer->open(type, id))
        return false;
    if (transfer->length() > maxBytes)
    {
        _exceededLimit = true;
        ESL_DEBUG_PRINT(0, "FileManager::download(): file %s of %lld bytes is longer than %lld bytes: not downloaded\n",
                        transfer->name().toUtf8().constData(), static_cast<long long>(transfer->length()),
                        static_cast<long long>(maxBytes));
        return false;
    }
    return start(std::move(transfer), QString::number(id), localPath, synchronous, progress, maxBytes);
}

bool FileManager::start(std::shared_ptr<FileTransfer> transfer, const QString& qjFileName, const QString& localPath,
                        bool synchronous, Quib::IProgressCallback* progress, int64_t maxBytes)
{
    auto file = std::make_shared<QFile>(localPath);
    if (!openForWriting(*file))
    {
        // The remote file is closed before the user is told, so an idle file
        // manager never keeps one open.
        transfer.reset();
        criticalMessage(withFileName(tsCannotWriteLocalFile, localPath));
        return false;
    }
    _transfer = std::move(transfer);
    _localFile = std::move(file);
    // The run is fully set up before init() and the signal call out, because either may already
    // stop it or start another.
    _state = kDownloading;
    const uint64_t run = ++_run;
    _synchronous = synchronous;
    _progress = progress;
    _received = 0;
    _written = 0;
    _maxBytes = maxBytes;
    _proceed = progress ? progress->init() : true;
    if (!isCurrent(run))
        return false;
    emit startedDownload(qjFileName, localPath, static_cast<long>(_transfer->length()));
    if (!synchronous)
    {
        // The first block waits for the event loop, so the caller has its result before
        // blockDownloaded can come.
        if (isCurrent(run))
            _nextBlock.start();
        return true;
    }
    while (isCurrent(run))
        downloadBlock();
    // The state is idle by now, so the result comes from what stop() recorded. If a slot started
    // another run that ended later, the numbers differ and this one reports false.
    return _stoppedRun == run && _stoppedSuccess;
}

// Does one step and returns true only when it found nothing left to fetch. With 2500 bytes in
// blocks of 1000, three steps store data and return false; the fourth ends the run and returns
// true.
bool FileManager::downloadBlock()
{
    if (_state != kDownloading)
        return false;
    // A step called directly takes the place of the pending one.
    _nextBlock.stop();
    // An empty remote file ends here without a request. So does a run whose progress callback
    // declined to go on: it counts as a success and keeps the blocks written so far.
    if (_received >= _transfer->length() || !_proceed)
    {
        stop(true);
        return true;
    }
    const uint64_t run = _run;
    // Held here, so a stop from a message box or a slot below leaves them alive
    // until this step is over.
    const std::shared_ptr<FileTransfer> transfer = _transfer;
    const std::shared_ptr<QFile> file = _localFile;
    t_recv_block block{};
    // Declared after the block, so it goes first and frees the block's data on each return below.
    IPC_Free_Guard freeBlock(&block, static_cast<XDR_Proc>(&XDR_t_recv_block));
    transfer->recv(&block);
    if (!isCurrent(run))
        return false;
    if (!block.ok)
    {
        stop(false);
        return false;
    }
    if (block.data.length == 0)
    {
        // More was announced: waiting for it would never end.
        ESL_DEBUG_PRINT(0, "FileManager::downloadBlock(): empty block at %lld of %lld bytes of file %s\n",
                        static_cast<long long>(_received), static_cast<long long>(transfer->length()),
                        transfer->name().toUtf8().constData());
        stop(false);
        return false;
    }
    if (passesLimit(*transfer, block.data.length))
    {
        stop(false);
        return false;
    }
    _received += block.data.length;
    if (!storeBlock(*file, block.data.data, block.data.length))
    {
        // The box runs an event loop in which this run may be stopped and another started, so
        // stopRun() then ends only the run that failed.
        criticalMessage(withFileName(tsCannotWriteLocalFile, file->fileName()));
        stopRun(run, false);
        return false;
    }
    // Counted after the flush, unlike _received, so the signals announce only bytes that a reader
    // finds in the file.
    _written += block.data.length;
    if (_progress)
    {
        _proceed = _progress->progress(percentOf(_received, transfer->length()));
        if (!isCurrent(run))
            return false;
    }
    emit blockDownloaded(static_cast<long>(_written));
    if (isCurrent(run) && !_synchronous)
        _nextBlock.start();
    return false;
}

// Checked per block because the service may send more than the length it announced. Subtracting
// avoids an overflowing sum: with a limit of 1000 and 900 received, 100 more bytes pass, while 101
// set the flag and are not stored.
bool FileManager::passesLimit(const FileTransfer& transfer, int64_t length)
{
    if (length <= _maxBytes - _received)
        return false;
    _exceededLimit = true;
    ESL_DEBUG_PRINT(0, "FileManager::downloadBlock(): file %s passes %lld bytes: download stopped at %lld bytes\n",
                    transfer.name().toUtf8().constData(), static_cast<long long>(_maxBytes),
                    static_cast<long long>(_received));
    return true;
}

bool FileManager::storeBlock(QFile& file, const char* data, uint32_t size)
{
    // A short write or a failed flush loses data the decoder would read.
    return file.write(data, size) == static_cast<qint64>(size) && file.flush();
}

void FileManager::stop(bool success)
{
    if (_state != kDownloading)
        return;
    // State and result are set before anything calls out: a nested stop() then returns at once,
    // and start() can read how its run ended.
    _state = kIdle;
    _nextBlock.stop();
    _stoppedRun = _run;
    _stoppedSuccess = success;
    // Taken out first: whatever the callback starts gets slots of its own.
    std::shared_ptr<QFile> file = std::move(_localFile);
    std::shared_ptr<FileTransfer> transfer = std::move(_transfer);
    // Copied because done() may start a new download, which sets _written back to 0.
    const int64_t written = _written;
    Quib::IProgressCallback* progress = _progress;
    _progress = nullptr;
    if (progress)
        progress->done(success);
    // When downloadBlock() is the caller, it still holds both objects and they close after it
    // returns. Stored blocks are already flushed, so receivers of the signal can read them.
    file.reset();
    transfer.reset();
    emit stoppedDownload(success, static_cast<long>(written));
}

void FileManager::stopRun(uint64_t run, bool success)
{
    if (isCurrent(run))
        stop(success);
}

// A progress callback or a message box can lead back here while a transfer by path is running. The
// second one is refused with a log entry only; downloads by id do not look at this flag.
bool FileManager::refuseNestedTransfer(const char* operation)
{
    if (!_pathTransferRunning)
        return false;
    ESL_DEBUG_PRINT(0, "FileManager::%s(): another transfer by path is running\n", operation);
    return true;
}

bool FileManager::downloadByPath(const QString& remotePath, const QString& localPath, int32_t ioType, int flag,
                                 Quib::IProgressCallback* progress)
{
    if (refuseNestedTransfer("downloadByPath"))
        return false;
    const PathTransferMark running(_pathTransferRunning);
    FileTransfer transfer;
    if (!transfer.open(remotePath, true, ioType, flag))
        return false;
    QFile file(localPath);
    if (!openForWriting(file))
    {
        // Closed before the box, which would otherwise keep the remote file open until the user
        // answers.
        transfer.close();
        criticalMessage(withFileName(tsCannotWriteLocalFile, localPath));
        return false;
    }
    return receiveByPath(transfer, file, progress);
}

// Success means that no block failed: a callback that declines to go on also ends the loop with
// true, and a length of 0 calls init() and done() without a request.
bool FileManager::receiveByPath(FileTransfer& transfer, QFile& file, Quib::IProgressCallback* progress)
{
    bool proceed = progress ? progress->init() : true;
    const int64_t length = transfer.length();
    int64_t received = 0;
    bool success = true;
    bool writeFailed = false;
    while (success && proceed && received < length)
    {
        t_recv_block block{};
        IPC_Free_Guard freeBlock(&block, static_cast<XDR_Proc>(&XDR_t_recv_block));
        transfer.recv(&block);
        if (!block.ok || block.data.length == 0)
        {
            success = false;
        }
        else if (!storeBlock(file, block.data.data, block.data.length))
        {
            success = false;
            writeFailed = true;
        }
        else
        {
            received += block.data.length;
            if (progress)
                proceed = progress->progress(percentOf(received, length));
        }
    }
    // Both files are closed before the box and done(), so whatever those set off finds the local
    // file complete.
    file.close();
    transfer.close();
    if (writeFailed)
        criticalMessage(withFileName(tsCannotWriteLocalFile, file.fileName()));
    if (progress)
        progress->done(success);
    return success;
}

bool FileManager::upload(const QString& localPath, const QString& remotePath, int32_t ioType, int flag,
                         Quib::IProgressCallback* progress)
{
    if (refuseNestedTransfer("upload"))
        return false;
    const PathTransferMark running(_pathTransferRunning);
    FileTransfer transfer;
    if (!transfer.open(remotePath, false, ioType, flag))
        return false;
    QFile file(localPath);
    // Unbuffered: a file that shrinks meanwhile is read as it now is.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    {
        transfer.close();
        criticalMessage(withFileName(tsCannotReadLocalFile, localPath));
        return false;
    }
    QString failure;
    const bool sent = sendByPath(transfer, file, progress, &failure);
    file.close();
    transfer.close();
    // One box at most, once the remote file is closed.
    if (!sent)
        criticalMessage(failure);
    return sent;
}

// Sends the size measured at the start, so bytes appended later stay out. On false, failure holds
// the text for the user, and blocks sent earlier have already reached the transfer.
bool FileManager::sendByPath(FileTransfer& transfer, QFile& file, Quib::IProgressCallback* progress, QString* failure)
{
    bool proceed = progress ? progress->init() : true;
    const int64_t size = file.size();
    int64_t sent = 0;
    QByteArray buffer(static_cast<qsizetype>(kUploadBlockSize), '\0');
    while (proceed && sent < size)
    {
        // A file of two and a half blocks goes out as two full ones and a half. The loop condition
        // keeps wanted above 0, so a read of 0 bytes counts as short.
        const int64_t wanted = std::min(kUploadBlockSize, size - sent);
        const qint64 read = file.read(buffer.data(), wanted);
        // Only what was read goes out; a short read (the file shrank) or a
        // failed one ends the upload.
        if (read > 0 && !transfer.send(buffer.constData(), static_cast<uint32_t>(read)))
        {
            *failure = withFileName(tsCannotUpload, transfer.name());
            return false;
        }
        if (read < wanted)
        {
            *failure = withFileName(tsCannotReadLocalFile, file.fileName());
            return false;
        }
        sent += read;
        if (progress)
            proceed = progress->progress(percentOf(sent, size));
    }
    return true;
}

} // namespace Pemtor
