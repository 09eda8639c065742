#include "viewer/playback/decoder.h"

#include <QFile>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "esl/esl_os.h"
#include "media/fms_wav_format.h"
#include "viewer/playback/file_manager.h"
#include "viewer/translatable_string.h"
#include "viewer/user_messages.h"

ESL_DEBUG_GROUP(decoder)

// For conditions whose text in the logs is not the expression that tests them.
#define DECODER_ASSERT(condition, text) ((condition) ? (void)0 : ESL_assert_failed(__FILE__, __LINE__, text))

namespace Pemtor {

namespace {

QString withFileName(TranslatableString id, const QString& fileName)
{
    return translate(id).arg(fileName, 0, QLatin1Char(' '));
}

} // namespace

Decoder::Decoder(QObject* parent) : QObject(parent) {}

Decoder::~Decoder()
{
    _packetDecoder.reset();
    try
    {
        if (_wavWriter.get() && !_wavWriter->IsFinished())
            _wavWriter->Finish();
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "Decoder::~Decoder(): FMS_WriteFile exception: %s\n", e.message());
    }
    _wavWriter.reset();
    _wavFile.reset();
}

bool Decoder::startDecoding(const QString& wavFileName)
{
    stopDecoding(false);
    _wavFileName = wavFileName;
    _wavFailureReported = false;
    if (!createWavFile(wavFileName))
        return false;
    connectFileManager();
    _state = st_Waiting;
    return true;
}

bool Decoder::createWavFile(const QString& wavFileName)
{
    _wavWriter.reset();
    _wavFile.reset();
    _announcedBytes = 0;
    try
    {
        _wavFile.reset(new FMS_File(QFile::encodeName(wavFileName).constData(), false));
        _wavWriter.reset(new FMS_WriteFile(*_wavFile, FMS_WavFormat::kConversionMuLaw));
        _wavFile->Flush();
        return true;
    }
    catch (const ESL_Exception& e)
    {
        _wavWriter.reset();
        _wavFile.reset();
        reportWavFailure(e.message());
        return false;
    }
}

void Decoder::connectFileManager()
{
    FileManager* fileManager = FileManager::instance();
    const bool started = connect(fileManager, &FileManager::startedDownload, this, &Decoder::startedDownload);
    ESL_ASSERT(started && "Decoder: connect startedDownload(const QString&, const QString&, long)");
    const bool block = connect(fileManager, &FileManager::blockDownloaded, this, &Decoder::blockDownloaded);
    ESL_ASSERT(block && "Decoder: connect blockDownloaded(long)");
    const bool stopped = connect(fileManager, &FileManager::stoppedDownload, this, &Decoder::stoppedDownload);
    ESL_ASSERT(stopped && "Decoder: connect stoppedDownload(bool, long)");
}

void Decoder::disconnectFileManager()
{
    FileManager* fileManager = FileManager::instance();
    if (!disconnect(fileManager, &FileManager::startedDownload, this, &Decoder::startedDownload))
        ESL_OS::warn("Decoder: disconnect signal startedDownload(const QString&, const QString&, long) from slot "
                     "startedDownload(const QString&, const QString&, long) failed\n");
    if (!disconnect(fileManager, &FileManager::blockDownloaded, this, &Decoder::blockDownloaded))
        ESL_OS::warn("Decoder: disconnect signal blockDownloaded(long) from slot blockDownloaded(long) failed\n");
    if (!disconnect(fileManager, &FileManager::stoppedDownload, this, &Decoder::stoppedDownload))
        ESL_OS::warn(
            "Decoder: disconnect signal stoppedDownload(bool, long) from slot stoppedDownload(bool, long) failed\n");
}

void Decoder::startedDownload(const QString& qjFileName, const QString& localRrtpFileName, long length)
{
    if (_state != st_Waiting)
        return;
    _state = st_Decoding;
    DECODER_ASSERT(!_pcap.isOpen(), "_pcap == NULL");
    this->qjFileName = qjFileName;
    _localRrtpFileName = localRrtpFileName;
    emit startedDecoding(_wavFileName);
}

void Decoder::blockDownloaded(long downloaded)
{
    if (_state == st_Decoding)
        decodeBlock(downloaded, true);
}

void Decoder::stoppedDownload(bool success, long downloaded)
{
    switch (_state)
    {
    case st_Idle: return;
    case st_Waiting: stopDecoding(false); return;
    case st_Decoding:
        if (success)
            decodeBlock(downloaded, false);
        stopDecoding(success);
        return;
    }
    ESL_ASSERT(!"Decoder::stoppedDownload() in an unknown state");
}

void Decoder::stopDecoding(bool success)
{
    if (_state == st_Idle)
        return;
    _state = st_Idle;
    disconnectFileManager();
    _pcap.close();
    _queuedFrames.clear();
    const bool finished = finishWavFile();
    _packetDecoder.reset();
    emit stoppedDecoding(success && finished);
}

bool Decoder::finishWavFile()
{
    bool finished = true;
    try
    {
        if (_wavWriter.get())
        {
            // A receiver that stopped the run inside blockDecoded was told of only
            // part of the last batch: the file keeps what was announced.
            const bool cut = _wavWriter->Count() > _announcedBytes;
            if (cut)
                _wavWriter->DiscardAfter(_announcedBytes);
            _wavWriter->Finish();
            if (cut)
                _wavFile->Truncate(_wavWriter->DataStart() + _announcedBytes);
        }
    }
    catch (const ESL_Exception& e)
    {
        reportWavFailure(e.message());
        finished = false;
    }
    _wavWriter.reset();
    _wavFile.reset();
    return finished;
}

void Decoder::reportWavFailure(const char* what)
{
    ESL_DEBUG_PRINT(0, "Decoder::startDecoding(): FMS_WriteFile exception: %s\n", what);
    if (_wavFailureReported)
        return;
    _wavFailureReported = true;
    criticalMessage(withFileName(tsCannotWriteLocalFile, _wavFileName));
}

void Decoder::reportBadFormat()
{
    criticalMessage(withFileName(tsDecodeFailed, qjFileName));
}

void Decoder::decodeBlock(long downloaded, bool partial)
{
    DECODER_ASSERT(_state == st_Decoding, "_state == st_Decoding");
    try
    {
        if (!_pcap.isOpen() && !openCapture(downloaded, partial))
            return;
        decodeRecords(downloaded, partial);
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "Decoder::blockDownloaded(): exception: %s\n", e.message());
        if (!writeQueuedFrames())
            return;
        reportBadFormat();
        stopDecoding(false);
    }
}

// False when the capture is not open afterwards: too little has arrived yet,
// or it is not a capture (then the run is stopped).
bool Decoder::openCapture(long downloaded, bool partial)
{
    if (partial && downloaded < kMargin)
        return false;
    QString error;
    if (!_pcap.open(_localRrtpFileName, error))
    {
        ESL_DEBUG_PRINT(0, "Decoder::blockDownloaded(): pcap_open_offline failed: %s\n",
                        error.toLocal8Bit().constData());
        reportBadFormat();
        stopDecoding(false);
        return false;
    }
    _packetDecoder.reset(new PacketDecoder);
    DECODER_ASSERT(_packetDecoder.get() != nullptr, "_packetDecoder.ptr() != NULL");
    return true;
}

// While the download runs, a record that is not yet whole in the file is
// waited for; reading it now would take its missing end for the end of the
// capture.
void Decoder::decodeRecords(long downloaded, bool partial)
{
    for (;;)
    {
        const int64_t position = _pcap.position();
        if (position < 0)
        {
            if (writeQueuedFrames())
                stopDecoding(false);
            return;
        }
        if (partial && (downloaded - position < kMargin ||
                        _pcap.recordState(position, downloaded) == CaptureReader::RecordState::Incomplete))
        {
            writeQueuedFrames();
            return;
        }
        const pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        switch (_pcap.next(header, data))
        {
        case CaptureReader::Next::Record:
            if (!decodeRecord(*header, data))
                return;
            break;
        case CaptureReader::Next::End:
            drainFrames();
            stopDecoding(true);
            return;
        case CaptureReader::Next::Error: endOfCaptureData(downloaded, position); return;
        }
    }
}

// libpcap refused the record at recordPosition. A finished download that
// ends inside that record lost only its end: what came before is the whole
// recording. Any other refused record is damage.
void Decoder::endOfCaptureData(long downloaded, int64_t recordPosition)
{
    const QByteArray reason = _pcap.errorText().toLocal8Bit();
    if (_pcap.recordState(recordPosition, downloaded) == CaptureReader::RecordState::Incomplete)
    {
        ESL_DEBUG_PRINT(1, "Decoder::blockDownloaded(): capture ends inside a record: %s\n", reason.constData());
        drainFrames();
        stopDecoding(true);
        return;
    }
    ESL_DEBUG_PRINT(0, "Decoder::blockDownloaded(): pcap_next_ex failed: %s\n", reason.constData());
    drainFrames();
    reportBadFormat();
    stopDecoding(false);
}

// False when the run ended while the record's frames were written.
bool Decoder::decodeRecord(const pcap_pkthdr& header, const u_char* data)
{
    const uint32_t timeMs = static_cast<uint32_t>(header.ts.tv_sec * 1000 + header.ts.tv_usec / 1000);
    const uint8_t* frame = _packetDecoder->ProcessPacket(data, header.caplen, header.len, timeMs, false);
    while (frame)
    {
        if (!queueFrame(frame))
            return false;
        frame = _packetDecoder->ProcessPacket(nullptr, 0, 0, 0, false);
    }
    return true;
}

// False when the run has ended while a full batch was written.
bool Decoder::queueFrame(const uint8_t* frame)
{
    _queuedFrames.insert(_queuedFrames.end(), frame, frame + PacketDecoder::kFrameBytes);
    return _queuedFrames.size() < kBatchFrames * PacketDecoder::kFrameBytes || writeQueuedFrames();
}

// One write for the queued frames, then blockDecoded for each of them: a
// frame is announced only once the file holds it, because the player reads
// the file up to the announced size from its own thread. False when the run
// has ended: the write failed, or a receiver of blockDecoded stopped it.
bool Decoder::writeQueuedFrames()
{
    if (_state != st_Decoding)
        return false;
    if (_queuedFrames.empty())
        return true;
    try
    {
        _wavWriter->Write(_queuedFrames.data(), static_cast<uint32_t>(_queuedFrames.size()));
        _wavFile->Flush();
    }
    catch (const ESL_Exception& e)
    {
        reportWavFailure(e.message());
        stopDecoding(false);
        return false;
    }
    _queuedFrames.clear();
    const uint64_t written = _wavWriter->Count();
    const uint64_t dataStart = _wavWriter->DataStart();
    while (_announcedBytes < written)
    {
        _announcedBytes += PacketDecoder::kFrameBytes;
        emit blockDecoded(static_cast<long>(dataStart + _announcedBytes), static_cast<long>(_announcedBytes));
        if (_state != st_Decoding)
            return false;
    }
    return true;
}

// The jitter buffers hold the last packets of every stream until later
// packets push them out; at the end of the capture nothing will.
void Decoder::drainFrames()
{
    if (_state != st_Decoding)
        return;
    for (const uint8_t* frame = _packetDecoder->Drain(); frame; frame = _packetDecoder->Drain())
        if (!queueFrame(frame))
            return;
    writeQueuedFrames();
}

} // namespace Pemtor
