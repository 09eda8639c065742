/*
 * Turns a mu-law WAV file into 16-bit samples for the player, even while the file is still being
 * written. setDecoder() attaches a decoder whose signals move the state from attached through
 * decoding to complete, while openFile() goes straight to complete. The reader and the two lengths
 * share one recursive mutex: _available bounds what data() may read, and _estimated is the length
 * the player is told. Lengths are announced and message boxes shown only after the lock is
 * released, and code added here must keep to that.
 */
#include "viewer/playback/wav_stream.h"

#include <QFile>
#include <algorithm>
#include <cstring>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "media/fms_wav_format.h"
#include "media/ulaw_sample.h"
#include "viewer/playback/decoder.h"
#include "viewer/translatable_string.h"
#include "viewer/user_messages.h"

ESL_DEBUG_GROUP(wav_stream)

namespace Pemtor {

namespace {

// The decoder writes mu-law only: one byte is one sample.
FMS_WavFormat streamFormat()
{
    const FMS_WavFormat format = FMS_WavFormat::ofConversion(FMS_WavFormat::kConversionMuLaw);
    // expandSamples() reads one byte for each sample, which holds only for 8-bit codes.
    ESL_ASSERT(format.nBitsPerSample == 8);
    return format;
}

const char* debugText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// The channel count and frequency are const from here on, so channels() and frequency() can read
// them without the mutex.
WavStream::WavStream(QObject* parent)
    : QObject(parent), _channels(streamFormat().nChannels), _frequency(static_cast<int>(streamFormat().nSamplesPerSec))
{}

WavStream::~WavStream()
{
    dropReader();
}

void WavStream::setDecoder(Decoder* decoder, long estimatedSeconds)
{
    // Drops any earlier decoder and reader first, so that late signals of the old decoder cannot
    // change the new state.
    close();
    connectDecoder(decoder);
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        _state = st_Attached;
        // Must be zero before leadingEstimate() reads it. At 8000 samples a second and one
        // channel, 10 seconds give an estimate of 80000; a negative duration counts as 0 and
        // becomes 1, still ahead of what is available.
        _available = 0;
        _estimated = leadingEstimate(estimatedSeconds < 0 ? 0 : int64_t{estimatedSeconds} * _frequency * _channels);
    }
    announceLengths();
}

void WavStream::connectDecoder(Decoder* decoder)
{
    _decoder = decoder;
    // Each connection is made outside ESL_ASSERT, so it does not depend on what the macro does
    // with its argument.
    const bool started =
        static_cast<bool>(connect(decoder, &Decoder::startedDecoding, this, &WavStream::startedDecoding));
    ESL_ASSERT(started);
    const bool block = static_cast<bool>(connect(decoder, &Decoder::blockDecoded, this, &WavStream::blockDecoded));
    ESL_ASSERT(block);
    const bool stopped =
        static_cast<bool>(connect(decoder, &Decoder::stoppedDecoding, this, &WavStream::stoppedDecoding));
    ESL_ASSERT(stopped);
}

// A decoder that is already gone took its connections with it.
void WavStream::detachDecoder()
{
    if (!_decoder)
        return;
    if (!disconnect(_decoder, &Decoder::startedDecoding, this, &WavStream::startedDecoding))
        qWarning(
            "WavStream: disconnect signal startedDecoding(const QString&) from slot startedDecoding(const QString&) "
            "failed\n");
    if (!disconnect(_decoder, &Decoder::blockDecoded, this, &WavStream::blockDecoded))
        qWarning("WavStream: disconnect signal blockDecoded(long, long) from slot blockDecoded(long, long) failed\n");
    if (!disconnect(_decoder, &Decoder::stoppedDecoding, this, &WavStream::stoppedDecoding))
        qWarning("WavStream: disconnect signal stoppedDecoding(bool) from slot stoppedDecoding(bool) failed\n");
    _decoder = nullptr;
}

bool WavStream::openFile(const QString& fileName)
{
    close();
    if (!open(fileName, false))
        return false;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        // The state changes only once the reader exists; until then data() sees st_Closed and
        // refuses. Both lengths are the full data size, as nothing more will arrive.
        _state = st_Complete;
        _available = _reader->DataSize();
        _estimated = _available;
    }
    announceLengths();
    return true;
}

bool WavStream::open(const QString& fileName, bool growing)
{
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        _fileName = fileName;
        try
        {
            // Takes the mutex a second time, which works only because it is recursive. The old
            // reader has to go before _file is replaced, since it refers to that file.
            dropReader();
            _file = std::make_unique<FMS_File>(QFile::encodeName(fileName).constData(), true);
            _reader = std::make_unique<FMS_ReadFile>(*_file, FMS_WavFormat::kConversionMuLaw, growing);
            return true;
        }
        catch (const ESL_Exception& e)
        {
            ESL_DEBUG_PRINT(0, "WavStream::open(): FMS_ReadFile exception: %s\n", e.message());
            // The file may have opened before the reader's constructor threw; this leaves neither
            // behind.
            dropReader();
        }
    }
    // The box waits for the user: never with the sound thread's lock held.
    criticalMessage(translate(tsCannotReadTempFile).arg(fileName, 0, QLatin1Char(' ')));
    return false;
}

void WavStream::dropReader()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _reader.reset();
    _file.reset();
}

int64_t WavStream::availableLength()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _available;
}

int64_t WavStream::estimatedLength()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _estimated;
}

// Until decoding has finished the length stays ahead of what is decoded, so
// a player that catches up with the decoder waits instead of ending.
int64_t WavStream::leadingEstimate(int64_t estimate) const
{
    // Call with the mutex held. With 40000 samples available an estimate of 80000 stays as it is;
    // with 80160 available it becomes 80161.
    return std::max(estimate, _available + 1);
}

// Emitted outside the lock: a receiver that stops playback waits for the
// sound thread, which may be waiting for this lock in data().
void WavStream::announceLengths()
{
    // Both values are copied under one lock, so receivers get a matching pair. Callers must have
    // left their own locked scope first, or the recursive mutex would still be held during the
    // emit.
    int64_t available = 0;
    int64_t estimated = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        available = _available;
        estimated = _estimated;
    }
    emit soundLengthChanged(static_cast<long>(available), static_cast<long>(estimated));
}

void WavStream::startedDecoding(const QString& wavFileName)
{
    if (_state != st_Attached)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        // Set before the reader is opened; in between, open() and data() still refuse because
        // _reader is null.
        _state = st_Decoding;
    }
    // Without a readable file there is nothing to follow, so close() also disconnects the decoder
    // and its later blocks are not received.
    if (!open(wavFileName, true))
        close();
}

void WavStream::blockDecoded(long, long wavDecoded)
{
    if (_state != st_Decoding)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        // wavDecoded is a running total, so it replaces the old value instead of being added. The
        // estimate can only grow here, and only when decoding overtakes it.
        _available = wavDecoded;
        _estimated = leadingEstimate(_estimated);
    }
    announceLengths();
}

void WavStream::stoppedDecoding(bool success)
{
    switch (_state)
    {
    case st_Closed:
    case st_Complete: return;
    // Decoding may stop before it ever started. The state still becomes complete, but with no
    // reader open() and data() keep refusing.
    case st_Attached:
    case st_Decoding: break;
    default: ESL_assert_failed(__FILE__, __LINE__, "_state == st_Attached || _state == st_Decoding");
    }
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        if (_available != _estimated)
            ESL_DEBUG_PRINT(2,
                            "WavStream::stoppedDecoding(succes = %s): Estimated sound length was %ld, now set to %ld\n",
                            debugText(success), static_cast<long>(_estimated), static_cast<long>(_available));
        _state = st_Complete;
        // The guess gives way to the real length whether or not decoding succeeded, so what was
        // decoded before a failure stays playable. An estimate of 80000 with 78400 samples decoded
        // becomes 78400, and the player then meets the end there.
        _estimated = _available;
    }
    announceLengths();
}

// Opens nothing itself: it only tells whether a reader is ready, which openFile() or
// startedDecoding() must have arranged before.
bool WavStream::open()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    switch (_state)
    {
    case st_Closed:
    case st_Attached: return false;
    case st_Decoding:
    case st_Complete: return _reader != nullptr;
    default: ESL_assert_failed(__FILE__, __LINE__, "_state >= st_Closed && _state <= st_Complete");
    }
}

void WavStream::close()
{
    if (_state == st_Closed)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        // Closed first, so that data() refuses from now on, even before the reader is gone. The
        // lengths keep their last values until the next setDecoder() or openFile().
        _state = st_Closed;
    }
    detachDecoder();
    dropReader();
}

unsigned WavStream::bufferLength()
{
    ESL_ASSERT(_frequency > 0);
    // At 8000 samples a second and one channel this is 2000 samples, or 4000 bytes.
    ESL_ASSERT(_channels > 0);
    // A quarter of a second of 16-bit samples.
    return static_cast<unsigned>(_frequency / 4 * 2 * _channels);
}

bool WavStream::data(void* buffer, unsigned bytes)
{
    // Held for the whole read, so the GUI thread cannot drop the reader or change the lengths
    // halfway through.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const int state = _state;
    if (state != st_Decoding && state != st_Complete)
        return false;
    if (!_reader || _available == 0)
        return false;
    try
    {
        const int64_t position = static_cast<int64_t>(_reader->GetPos());
        // False here means either that the decoder has been caught up with or that the sound is
        // over. soundLength() tells them apart: it is beyond position() while decoding goes on and
        // equal to it once complete.
        if (position == _available)
        {
            if (state == st_Complete)
                ESL_DEBUG_PRINT(2, "WavStream::data(): End of file %s reached. Stop the stream\n",
                                QFile::encodeName(_fileName).constData());
            return false;
        }
        // Two bytes for each output sample: a buffer of 4000 bytes asks for 2000 samples, and with
        // 1500 left before _available, n is 1500.
        const int64_t requested = bytes / 2;
        const int64_t n = std::min(requested, _available - position);
        // Has to come before the cast to uint32_t below, which would turn a negative count into a
        // huge one. It happens when the reader stands past _available.
        if (n < 0)
        {
            ESL_DEBUG_PRINT(0, "WavStream::data(): Unexpected error: %d bytes to read. Stop the stream\n",
                            static_cast<int>(n));
            return false;
        }
        int16_t* samples = static_cast<int16_t*>(buffer);
        expandSamples(samples, static_cast<uint32_t>(n));
        if (n < requested)
        {
            const double perSecond = static_cast<double>(_channels) * _frequency;
            ESL_DEBUG_PRINT(2,
                            "WavStream::data(): Requested %f second sound data is not fully available. We provide %f "
                            "seconds of real sound and %f seconds of silence\n",
                            bytes * 0.5 / perSecond, n / perSecond, (requested - n) / perSecond);
            // Zero is silence in signed 16-bit sound. In the example of 1500 samples out of 2000,
            // the last 1000 bytes are cleared. The silence does not move the reader, so the next
            // call goes on with the first sample not yet played.
            memset(samples + n, 0, bytes - static_cast<size_t>(n) * 2);
        }
        return true;
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "WavStream::data(): FMS_ReadFile exception: %s\n", e.message());
        return false;
    }
}

void WavStream::expandSamples(int16_t* samples, uint32_t count)
{
    // A fixed buffer on the stack serves any count in pieces: 2000 samples take three reads of 512
    // and one of 464. If a read throws, data() catches it and returns false, although earlier
    // pieces are already in the caller's buffer.
    uint8_t codes[512];
    uint32_t done = 0;
    while (done < count)
    {
        const uint32_t chunk = std::min<uint32_t>(count - done, sizeof codes);
        _reader->Read(codes, chunk);
        for (uint32_t i = 0; i < chunk; ++i)
            samples[done + i] = ulawDecodeSample(codes[i]);
        done += chunk;
    }
}

unsigned long WavStream::soundLength()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Reports the estimate, not the available length, so that the player does not take the end of
    // the decoded part for the end of the sound.
    return static_cast<unsigned long>(_estimated);
}

unsigned long WavStream::position()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _reader ? static_cast<unsigned long>(_reader->GetPos()) : 0;
}

int WavStream::setPosition(unsigned long position)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!_reader)
        return -1;
    const unsigned long available = static_cast<unsigned long>(_available);
    // A seek past the decoded part lands at its end instead of failing, and playback goes on from
    // there as more is decoded.
    if (position > available)
    {
        ESL_DEBUG_PRINT(1,
                        "WavStream::setPosition(): Required position %lu exceeds the end of the available data %lu, "
                        "forced to the end\n",
                        position, available);
        position = available;
    }
    ESL_ASSERT(_channels > 0);
    // Rounds down to the first channel's sample, or the channels would be swapped after the seek:
    // with two channels 1001 becomes 1000, with one nothing changes. Done after the limit above,
    // so a shortened position is aligned too.
    const unsigned long aligned = position - position % _channels;
    try
    {
        _reader->SetPos(aligned);
        ESL_DEBUG_PRINT(0, "WavStream::setPosition(): Seek position %ld, get %ld as a result\n",
                        static_cast<long>(aligned), static_cast<long>(_reader->GetPos()));
        return 0;
    }
    catch (const ESL_Exception& e)
    {
        ESL_DEBUG_PRINT(0, "WavStream::setPosition(): FMS_ReadFile exception: %s\n", e.message());
        return -1;
    }
}

} // namespace Pemtor
