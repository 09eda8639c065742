// Playing a recording from the main window: the download and decoding into
// temporary files, their bookkeeping, and replaying a decoded recording.
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSqlRecord>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "ipc/common_types.h"
#include "support/app/instance_temp_folder.h"
#include "support/app/command_line_parameters.h"
#include "support/io/file_tools.h"
#include "support/io/unique_names.h"
#include "viewer/database/viewer_columns.h"
#include "viewer/playback/file_manager.h"
#include "viewer/time_texts.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/main_window.h"
#include "viewer/windows/message_boxes.h"
#include "viewer/windows/pemtor_table.h"
#include "viewer/windows/play_widget.h"

// Holds at most one recording at a time: _crid tells which, and _decoded whether its WAV file is
// complete. playRecording opens that file when it belongs to the wanted record; otherwise
// startDownload prepares the stream, the decoder and the transfer, in that order, and playing
// begins while data still arrives. stoppedDecoding ends the run and decides which files stay.
// Saving starts its downloads here as well, without the stream.
ESL_DEBUG_GROUP(main_window)

namespace Pemtor {

namespace {

constexpr const char* kCridField = "CRID";
constexpr const char* kRrtpSuffix = ".rrtp";
constexpr const char* kWavSuffix = ".wav";
constexpr const char* kDebugWavParameter = "debugwav";
constexpr const char* kParameterSeparator = "=";

// 0 when the field holds no number.
qint64 cridOf(const QSqlRecord& record)
{
    return record.value(kCridField).toLongLong();
}

QString descriptionOf(const QSqlRecord& record)
{
    QDateTime callTime = record.value(VC_CALL_TIME).toDateTime();
    const QString localTime = QLocale::system().toString(utcToLocal(callTime), QLocale::ShortFormat);
    return translate(tsDescription)
        .arg(localTime, record.value(VC_EXTERNAL_PARTY).toString(), record.value(VC_USER_NAME).toString(),
             durationText(record.value(VC_DURATION).toInt()));
}

} // namespace

void MainWindow::playRecording(const QSqlRecord* record)
{
    ESL_DEBUG_PRINT(4, "MainWindow::playRecording()\n");
    // Comes before the checks, so the old playback ends even when the new record is absent or may
    // not be played.
    _playWidget->stop();
    if (!record)
    {
        ESL_DEBUG_PRINT(0, "MainWindow::playRecording(): Playback requested for an absent call recording\n");
        return;
    }
    if (!isAccessAllowed(record, rrPlay))
    {
        criticalMessage(translate(tsNoPlayPermission));
        return;
    }
    // Read before anything may show a box: the record lasts only until the
    // table reads another row.
    const QString description = descriptionOf(*record);
    // The file is complete, so it is played directly without a download. A matching _crid alone
    // would not do, since it is set when a download begins.
    if (_decoded && !_wavFileName.isEmpty() && cridOf(*record) == _crid)
    {
        _wavStream.openFile(_wavFileName);
        _playWidget->play(&_wavStream, description);
        return;
    }
    if (startDownload(record, false, nullptr))
        _playWidget->play(&_wavStream, description);
}

void MainWindow::playCurrentRecording()
{
    ESL_DEBUG_PRINT(2, "MainWindow::playCurrentRecording()\n");
    playRecording(_table->currentRecord());
}

// Stops if the current row is the recording being played; otherwise plays the current row in place
// of whatever was playing.
void MainWindow::playOrStopCurrentRecording()
{
    if (_playWidget->isPlaying())
    {
        const QSqlRecord* record = _table->currentRecord();
        // Stays false both without a record and with a CRID that is no number, so one test covers
        // the two. The playback then goes on untouched.
        bool isNumber = false;
        const qint64 crid = record ? record->value(kCridField).toLongLong(&isNumber) : 0;
        if (!isNumber)
        {
            ESL_DEBUG_PRINT(
                0, "MainWindow::playOrStopCurrentRecording(): Failed to retrieve CRID for this call recording\n");
            return;
        }
        if (crid == _crid)
        {
            _playWidget->stop();
            return;
        }
    }
    playCurrentRecording();
}

// Goes by the row that was clicked, not the current one, and does nothing for a chat.
void MainWindow::cellDoubleClicked(int row, int column, int button)
{
    (void)button;
    ESL_DEBUG_PRINT(5, "MainWindow::cellDoubleClicked(%i, %i)\n", row, column);
    const QSqlRecord* record = _table->seek(row);
    if (record && isCallRecording(record))
        playRecording(record);
}

// True means that decoding and the transfer have begun, not that they are finished;
// stoppedDecoding brings the outcome.
bool MainWindow::startDownload(const QSqlRecord* record, bool withoutStream, Quib::IProgressCallback* progress)
{
    ESL_DEBUG_PRINT(4, "MainWindow::startDownload()\n");
    // Both values are read at once, because the record may not outlast a box shown further down.
    const qint64 crid = cridOf(*record);
    const long estimatedSeconds = record->value(VC_DURATION).toInt();
    deleteFiles();
    _crid = crid;
    _decoded = false;
    FileManager* fileManager = FileManager::instance();
    fileManager->stop(false);
    // A save needs only the file, so the stream is tied to the decoder for playing alone.
    if (!withoutStream)
        _wavStream.setDecoder(&_decoder, estimatedSeconds);
    const QString wavFileName = makeWavFileName();
    if (wavFileName.isEmpty())
        return false;
    ESL_DEBUG_PRINT(2, "MainWindow::startDownload(): the call recording is writing into the file \"%s\"\n",
                    wavFileName.toLocal8Bit().constData());
    if (!_decoder.startDecoding(wavFileName))
    {
        // The decoder has told the user; the empty file made for it goes. A play
        // started from its box owns the names now.
        if (_wavFileName != wavFileName)
            removeFile(wavFileName);
        return false;
    }
    // deleteFiles emptied this name and the next one above. A name still set would be overwritten
    // here and its file left behind.
    ESL_ASSERT(_wavFileName.isEmpty() && "MainWindow::startDownload()");
    _wavFileName = wavFileName;
    ESL_ASSERT(_localRrtpFileName.isEmpty() && "MainWindow::startDownload()");
    _localRrtpFileName = privateTempFile(kRrtpSuffix);
    const QString rrtpFileName = _localRrtpFileName;
    if (rrtpFileName.isEmpty() || !fileManager->download(AT_VRM, _crid, _localRrtpFileName, false, progress))
    {
        // The decoder would otherwise take the next download, a chat's too, for
        // this recording. A play started from the file manager's box is left alone.
        if (_localRrtpFileName == rrtpFileName)
        {
            _decoder.stopDecoding(false);
            deleteFiles();
        }
        return false;
    }
    return true;
}

// The downloaded file goes in either case, the WAV file only after a failure. A WAV file kept with
// _decoded true is what later plays and saves reuse.
void MainWindow::stoppedDecoding(bool success)
{
    ESL_DEBUG_PRINT(3, "MainWindow::stoppedDecoding(). Success - %i\n", success ? 1 : 0);
    FileManager::instance()->stop(false);
    deleteRrtpFile();
    _decoded = success;
    if (!success)
        deleteWavFile();
}

// The transfer and the player are stopped first, so the files are no longer in use by them when
// they are removed.
void MainWindow::stop()
{
    ESL_DEBUG_PRINT(3, "MainWindow::stop()\n");
    FileManager::instance()->stop(false);
    _playWidget->stop();
    deleteFiles();
}

void MainWindow::deleteFiles()
{
    ESL_DEBUG_PRINT(4, "MainWindow::deleteFiles()\n");
    deleteRrtpFile();
    deleteWavFile();
}

void MainWindow::deleteRrtpFile()
{
    // An empty name stands for no file, here and in deleteWavFile, so both can be called
    // repeatedly.
    if (_localRrtpFileName.isEmpty())
        return;
    ESL_DEBUG_PRINT(5, "MainWindow::deleteRrtpFile()\n");
    removeFile(_localRrtpFileName);
    _localRrtpFileName.clear();
}

void MainWindow::deleteWavFile()
{
    if (_wavFileName.isEmpty())
        return;
    ESL_DEBUG_PRINT(5, "MainWindow::deleteWavFile()\n");
    removeFile(_wavFileName);
    _wavFileName.clear();
}

QString MainWindow::makeWavFileName()
{
    // With debugwav=path on the command line the sound is decoded into that path; without it, or
    // with an empty value, a new private file is made.
    const QString debugWav = getParameterValue(QLatin1String(kDebugWavParameter), QLatin1String(kParameterSeparator));
    return debugWav.isEmpty() ? privateTempFile(kWavSuffix) : debugWav;
}

// Either failure has already shown its box, so the callers simply return on an empty name without
// a message of their own.
QString MainWindow::privateTempFile(const char* suffix)
{
    QString problem;
    const QString folder = instanceTempFolder(&problem);
    if (folder.isEmpty())
    {
        criticalMessage(translate(tsNoPrivateFolder).arg(problem), this);
        return QString();
    }
    const QString name = uniquePrivateFileName(folder, QLatin1String(suffix));
    if (name.isEmpty())
        criticalMessage(translate(tsCannotWriteLocalFile).arg(folder), this);
    return name;
}

} // namespace Pemtor
