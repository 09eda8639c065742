// Plays the file manager for the recording decoder: appends a capture to the
// local file block by block and emits the download signals, and records
// everything the decoder says (its signals and its message boxes).
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "viewer/playback/decoder.h"
#include "viewer/windows/message_boxes.h"

struct DecodedFrameSignal
{
    long decoded;
    long wavDecoded;
};

class DecoderHarness
{
public:
    DecoderHarness();
    ~DecoderHarness();

    QString wavPath() const { return _folder + "/out.wav"; }
    QString capturePath() const { return _folder + "/in.rrtp"; }

    void startDownload(long length = 0);
    // Appends the bytes to the local file and announces the new total.
    void deliver(const std::vector<uint8_t>& bytes);
    void finishDownload(bool success);
    // The whole download: start, blocks of blockBytes, stop with success.
    void download(const std::vector<uint8_t>& capture, size_t blockBytes, bool success = true);

    // The WAV file's sample bytes, read through the WAV reader.
    std::vector<uint8_t> wavSamples() const;
    // The RIFF and data sizes written in the header.
    uint32_t riffSize() const;
    uint32_t dataSize() const;

    Pemtor::Decoder decoder;
    int startedCount = 0;
    QString startedWavName;
    std::vector<DecodedFrameSignal> frames;
    std::vector<bool> stopped;
    QStringList messages;
    long delivered = 0;

private:
    uint32_t headerWord(int offset) const;

    QString _folder;
    Pemtor::MessageBoxPresenter _previousPresenter;
};

// The codes as the decoder writes them back: the one mu-law code of linear 0
// that is not 0xFF (negative zero) comes back as 0xFF.
std::vector<uint8_t> asReencoded(std::vector<uint8_t> codes);

// Where the first probe samples of expected start in the WAV data; npos
// when they are absent.
size_t findStart(const std::vector<uint8_t>& wav, const std::vector<uint8_t>& expected, size_t probe = 400);
