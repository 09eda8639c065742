// The sound source the play widget plays: expands the mu-law WAV file that
// the recording decoder is still writing (or a finished one) for the sound
// thread, padding with silence where decoding has not got to yet.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "media/fms_file.h"
#include "media/fms_read_file.h"
#include "sound/i_user_sound.h"

namespace Pemtor {

class Decoder;

class WavStream : public QObject, public SoundEngine::IUserSound
{
    Q_OBJECT
    Q_INTERFACES(SoundEngine::IUserSound)

public:
    enum State
    {
        st_Closed = 0,
        st_Attached = 1,
        st_Decoding = 2,
        st_Complete = 3
    };

    explicit WavStream(QObject* parent = nullptr);
    ~WavStream() override;

    // GUI thread. Follows the decoder's signals from now on; the estimate is
    // the recording's duration as the call list knows it.
    void setDecoder(Decoder* decoder, long estimatedSeconds);
    // Replays a finished WAV file; false (after telling the user) when it
    // cannot be read.
    bool openFile(const QString& fileName);
    // Opens the reader; a growing file is read without trusting its sizes.
    bool open(const QString& fileName, bool growing);
    // In samples: what can be played now, and how long the whole will be.
    int64_t availableLength();
    int64_t estimatedLength();
    State state() const { return static_cast<State>(_state.load()); }

    // SoundEngine::IUserSound; data(), position(), setPosition() and
    // soundLength() run on the sound thread.
    bool open() override;
    void close() override;
    unsigned bufferLength() override;
    bool data(void* buffer, unsigned bytes) override;
    unsigned long soundLength() override;
    unsigned long position() override;
    int setPosition(unsigned long position) override;
    int channels() override { return _channels; }
    int bitness() override { return 16; }
    bool isSigned() override { return true; }
    int frequency() override { return _frequency; }

signals:
    void soundLengthChanged(long available, long estimated);

public slots:
    void startedDecoding(const QString& wavFileName);
    void blockDecoded(long decoded, long wavDecoded);
    void stoppedDecoding(bool success);

private:
    void connectDecoder(Decoder* decoder);
    void detachDecoder();
    void dropReader();
    int64_t leadingEstimate(int64_t estimate) const;
    // Reads count codes as 16-bit samples; called with the mutex held.
    void expandSamples(int16_t* samples, uint32_t count);
    void announceLengths();

    // Fixed by the one format the decoder writes.
    const int _channels;
    const int _frequency;
    // Changed only under the mutex; atomic, as the GUI thread also tests it
    // without the mutex.
    std::atomic<int> _state{st_Closed};
    // GUI thread only.
    QPointer<Decoder> _decoder;
    // Recursive, as the stream's callers expect; a pthread mutex rather than
    // QRecursiveMutex so that the thread sanitizer sees it.
    std::recursive_mutex _mutex;
    // Everything below is guarded by the mutex.
    QString _fileName;
    // The reader refers to the file: declared after it, so it goes first.
    std::unique_ptr<FMS_File> _file;
    std::unique_ptr<FMS_ReadFile> _reader;
    int64_t _estimated = 0;
    int64_t _available = 0;
};

} // namespace Pemtor
