// The process-wide file manager: it carries transfers with the QJ system and
// announces each download's progress, so that a recording can be decoded
// while it is still arriving.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

class QFile;

namespace Quib {
class IProgressCallback;
}

namespace Pemtor {

class FileTransfer;

class FileManager : public QObject
{
    Q_OBJECT

public:
    // Uploads send blocks of this many bytes.
    static constexpr int64_t kUploadBlockSize = 10240;
    // A download as long as the remote file is.
    static constexpr int64_t kNoLimit = INT64_MAX;

    // The one instance, an ESL_Singleton made on first use.
    static FileManager* instance();

    FileManager();
    ~FileManager() override;

    // Downloads the file of the owner type and id into localPath, reporting
    // through the three signals: one block per turn of the event loop, or to
    // its end before returning when synchronous (then the result is the
    // download's success). A running download is stopped first. False when
    // the download could not start, after telling the user why.
    // A remote file longer than maxBytes is refused before the local file is
    // opened, and a download stops before a block that would take it past
    // maxBytes (a file that grew, a service sending more than it announced):
    // both tell nobody, and exceededLimit() says so.
    bool download(int32_t type, int64_t id, const QString& localPath, bool synchronous,
                  Quib::IProgressCallback* progress, int64_t maxBytes = kNoLimit);
    // Whether the last download was refused or stopped for passing its limit.
    bool exceededLimit() const { return _exceededLimit; }
    // Fetches a remote path to its end, and sends a local file to a remote
    // path. Each uses a transfer and local file of its own, leaves a running
    // download alone and emits no signal; one runs at a time (a second asked
    // for meanwhile is refused). False after telling the user why.
    bool downloadByPath(const QString& remotePath, const QString& localPath, int32_t ioType, int flag,
                        Quib::IProgressCallback* progress);
    bool upload(const QString& localPath, const QString& remotePath, int32_t ioType, int flag,
                Quib::IProgressCallback* progress);
    // Ends the running download (nothing when none runs). Safe from any slot,
    // callback or message box that a download step brings about.
    void stop(bool success);

    bool isDownloading() const { return _state == kDownloading; }

signals:
    // Once per download, after the local file is created and before any data.
    void startedDownload(const QString& qjFileName, const QString& localFileName, long length);
    // After each block is written to the local file and flushed; downloaded is
    // the number of bytes now in the local file.
    void blockDownloaded(long downloaded);
    // Once at the end; success when the whole remote file arrived.
    void stoppedDownload(bool success, long downloaded);

public slots:
    // One block of the running download; true when this step ended it with
    // success, false otherwise (also when nothing runs).
    bool downloadBlock();

private:
    enum State
    {
        kIdle = 0,
        kDownloading = 1
    };

    bool start(std::shared_ptr<FileTransfer> transfer, const QString& qjFileName, const QString& localPath,
               bool synchronous, Quib::IProgressCallback* progress, int64_t maxBytes);
    bool passesLimit(const FileTransfer& transfer, int64_t length);
    bool isCurrent(uint64_t run) const { return _state == kDownloading && _run == run; }
    void stopRun(uint64_t run, bool success);
    bool storeBlock(QFile& file, const char* data, uint32_t size);
    bool receiveByPath(FileTransfer& transfer, QFile& file, Quib::IProgressCallback* progress);
    bool sendByPath(FileTransfer& transfer, QFile& file, Quib::IProgressCallback* progress, QString* failure);
    bool refuseNestedTransfer(const char* operation);

    State _state = kIdle;
    // Shared with a running step, so that a stop inside it never destroys
    // the transfer or the file under the step's feet.
    std::shared_ptr<QFile> _localFile;
    std::shared_ptr<FileTransfer> _transfer;
    Quib::IProgressCallback* _progress = nullptr;
    bool _proceed = true;
    int64_t _received = 0;
    int64_t _written = 0;
    int64_t _maxBytes = kNoLimit;
    bool _exceededLimit = false;
    bool _synchronous = false;
    // Counts the downloads started; a step or a waiting caller knows its own.
    uint64_t _run = 0;
    uint64_t _stoppedRun = 0;
    bool _stoppedSuccess = false;
    // The one pending step; stopping a download cancels it.
    QTimer _nextBlock;
    bool _pathTransferRunning = false;
};

} // namespace Pemtor
