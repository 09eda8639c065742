// The recording decoder: follows the file manager's download of a
// recording's capture and turns each newly arrived record into mu-law audio
// appended to a WAV file and announced 20 ms at a time, so playback can start
// at once.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

#include "esl/esl_pointers.h"
#include "media/fms_file.h"
#include "media/fms_write_file.h"
#include "media/packet_decoder.h"
#include "viewer/playback/capture_reader.h"

namespace Pemtor {

class Decoder : public QObject
{
    Q_OBJECT

public:
    enum State
    {
        st_Idle = 0,
        st_Waiting = 1,
        st_Decoding = 2
    };

    // While the download runs, a record is read only when this many
    // downloaded bytes lie beyond the read position.
    static constexpr long kMargin = 3025;
    // The frames of one downloaded block are written to the WAV file with one
    // call; a block that brings more (a long gap) is written in batches of
    // this many, so memory stays the same however long the call.
    static constexpr size_t kBatchFrames = 400;

    explicit Decoder(QObject* parent = nullptr);
    ~Decoder() override;

    // Stops a run in progress, creates the WAV file and follows the file
    // manager's next download; false (after telling the user) when the WAV
    // file cannot be created.
    bool startDecoding(const QString& wavFileName);
    // Ends the run: the WAV file is finished with what was decoded and
    // stoppedDecoding is emitted; nothing when idle.
    void stopDecoding(bool success);

    State state() const { return _state; }

signals:
    void startedDecoding(const QString& wavFileName);
    // decoded: the WAV file's size; wavDecoded: its sample bytes.
    void blockDecoded(long decoded, long wavDecoded);
    void stoppedDecoding(bool success);

public slots:
    void startedDownload(const QString& qjFileName, const QString& localRrtpFileName, long length);
    void blockDownloaded(long downloaded);
    void stoppedDownload(bool success, long downloaded);

private:
    bool createWavFile(const QString& wavFileName);
    void connectFileManager();
    void disconnectFileManager();
    void decodeBlock(long downloaded, bool partial);
    bool openCapture(long downloaded, bool partial);
    void decodeRecords(long downloaded, bool partial);
    void endOfCaptureData(long downloaded, int64_t recordPosition);
    bool decodeRecord(const pcap_pkthdr& header, const u_char* data);
    bool queueFrame(const uint8_t* frame);
    bool writeQueuedFrames();
    void drainFrames();
    bool finishWavFile();
    void reportWavFailure(const char* what);
    void reportBadFormat();

    State _state = st_Idle;
    CaptureReader _pcap;
    QString qjFileName;
    QString _wavFileName;
    QString _localRrtpFileName;
    // The writer refers to the file: declared after it, so it goes first.
    ESL_Pointers<FMS_File> _wavFile;
    ESL_Pointers<FMS_WriteFile> _wavWriter;
    ESL_Pointers<PacketDecoder> _packetDecoder;
    // Decoded frames not yet in the WAV file.
    std::vector<uint8_t> _queuedFrames;
    // Sample bytes announced by blockDecoded: all the file keeps when a
    // receiver stops the run before a batch was announced to the end.
    uint64_t _announcedBytes = 0;
    // One box per run is enough when the same WAV file keeps failing.
    bool _wavFailureReported = false;
};

} // namespace Pemtor
