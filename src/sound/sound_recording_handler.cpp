/*
 * Records into a one-second input ring and builds the finished recording in a second, longer
 * buffer. record() asks the shared engine to open; its answer makes soundEngineUsed() allocate
 * both buffers and start a session and two timers. Each tracking tick then takes the new input
 * from the ring, resamples it, levels it, appends it to the output and steers the monitor that
 * plays this output. _consumed counts the input frames taken and _written the output samples
 * stored, and both restart with each recording. stop() ends the session but keeps the output and
 * _written, from which saveFile() writes the file.
 */
#include "sound/sound_recording_handler.h"

#include <algorithm>
#include <cstring>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "sound/buffer_recording_session.h"
#include "sound/fmod_sound_engine.h"
#include "sound/monitor_pacing.h"
#include "sound/recording_wav_file.h"

ESL_DEBUG_GROUP(sound_recording_handler)

namespace SoundEngine {

namespace {

const int input_frequency = 44100;
const int output_frequency = 8000;
// At 44100 Hz a tick finds about 2205 new samples, a small part of the ring.
const int tracking_interval_ms = 50;

} // namespace

SoundRecordingHandler::SoundRecordingHandler(QObject* parent) : QObject(parent)
{
    connect(soundEngineInstance(), &ISoundEngine::recordComing, this, &SoundRecordingHandler::stop);
    // A recording may be as long as its maximum: a coarse timer may fire up
    // to 5% early and cut it short.
    _maxLengthTimer.setSingleShot(true);
    _maxLengthTimer.setTimerType(Qt::PreciseTimer);
    connect(&_maxLengthTimer, &QTimer::timeout, this, &SoundRecordingHandler::stop);
    connect(&_trackingTimer, &QTimer::timeout, this, &SoundRecordingHandler::trackTime);
}

SoundRecordingHandler::~SoundRecordingHandler()
{
    // With neither a session nor a recording, stop() is skipped below, so a pending engine request
    // is dropped here.
    stopWaitingForEngine();
    if (_recording_session || _recording)
        stop();
    releaseEngine();
}

void SoundRecordingHandler::record(unsigned maxSeconds)
{
    stop();
    // Stored after stop(), which sets the maximum to 0 when it ends a session.
    _maxSeconds = maxSeconds;
    fmodSoundEngine* engine = soundEngineInstance();
    _usedConnection = connect(engine, &ISoundEngine::used, this, &SoundRecordingHandler::soundEngineUsed);
    ESL_ASSERT(_usedConnection);
    // Set before use(), so that an answer given during that call finds the flag and can release
    // the engine.
    _engineInUse = true;
    engine->use();
}

void SoundRecordingHandler::soundEngineUsed(SoundEngineResult result)
{
    stopWaitingForEngine();
    if (!allocateBuffers())
    {
        releaseEngine();
        emit recordStarted(SER_FAILED);
        return;
    }
    _recording_session = std::make_unique<BufferRecordingSession>(&_buffer, rsm_LoopedRecording);
    if (result >= 0)
        result = recordImmediately();
    // Drops the session and the engine before the receivers hear of the failure. _recording is
    // still false, so no recordStopped() is emitted.
    if (result < 0)
        stop();
    emit recordStarted(result);
}

// One second of input, looping; the output holds the whole recording.
bool SoundRecordingHandler::allocateBuffers()
{
    if (_buffer.alloc(input_frequency, 16, 1, input_frequency) != 0)
    {
        ESL_DEBUG_PRINT(0, "SoundRecordingHandler::record(): _buffer fails to allocate\n");
        return false;
    }
    // Room for the longest recording allowed: 10 seconds take 80000 samples. appendSamples()
    // stores nothing beyond that.
    if (_buffer_out.alloc(_maxSeconds * output_frequency, 16, 1, output_frequency) != 0)
    {
        ESL_DEBUG_PRINT(0, "SoundRecordingHandler::record(): _buffer_out fails to allocate\n");
        return false;
    }
    return true;
}

SoundEngineResult SoundRecordingHandler::recordImmediately()
{
    ESL_ASSERT(_recording_session.get());
    const SoundEngineResult result = _recording_session->record();
    if (result < 0)
    {
        ESL_DEBUG_PRINT(0, "SoundRecordingHandler::recordImmediately(): the recording failed to start - %d\n", result);
        return result;
    }
    // Filter and counters restart together with the fresh buffers. A leftover _consumed would
    // point into the wrong part of the ring, and a leftover _written would leave a gap at the
    // start of the output.
    _resampler.reset();
    _recording = true;
    _consumed = 0;
    _written = 0;
    _ticks = 0;
    _maxLengthTimer.start(static_cast<int>(_maxSeconds * 1000));
    _trackingTimer.start(tracking_interval_ms);
    return SER_OK;
}

SoundEngineResult SoundRecordingHandler::stop()
{
    stopWaitingForEngine();
    // Also the path for a stop() while the engine is still opening: the wait has been dropped
    // above, the engine is given back, and the answer is SER_FAILED.
    if (!_recording_session && !_recording)
    {
        ESL_DEBUG_PRINT(1, "SoundRecordingHandler::stop(): recording session is not started\n");
        releaseEngine();
        return SER_FAILED;
    }
    SoundEngineResult result = SER_FAILED;
    if (_recording_session)
    {
        result = _recording_session->stop();
        _recording_session.reset();
        _maxSeconds = 0;
    }
    // Remembered because _recording must already be false when the signal goes out at the end.
    const bool wasRecording = _recording;
    if (_recording)
    {
        // The monitor holds a use of the engine of its own, which its stop() gives back.
        _playbackHandler.stop();
        _maxLengthTimer.stop();
        _trackingTimer.stop();
        // The output stays for saveFile(); the next recording replaces it.
        if (_buffer.isAllocated() && _buffer_out.isAllocated())
            _buffer.release();
        _recording = false;
    }
    releaseEngine();
    // Last: a receiver may start the next recording at once.
    if (wasRecording)
        emit recordStopped();
    return result;
}

SoundEngineResult SoundRecordingHandler::saveFile(const QString& fileName)
{
    if (!_buffer_out.isAllocated())
    {
        ESL_DEBUG_PRINT(0, "SoundRecordingHandler::saveFile(): _buffer_out is not allocated\n");
        return SER_FAILED;
    }
    // Ends the appending before the buffer is read. _written survives stop() and limits the file
    // to what was recorded: after 3 of 10 seconds, about 24000 of the 80000 samples.
    stop();
    return saveRecordingAsWav(_buffer_out, _written, fileName);
}

void SoundRecordingHandler::setRealtimePlayback(bool on)
{
    _realtimePlayback = on;
    // Switching off only mutes: the monitor runs on at 0 percent and keeps its place behind the
    // recording. If no monitor plays yet, trackTime() applies the flag when it starts one.
    if (_playbackHandler.isPlaying() && _playbackHandler.setVolume(on ? 100 : 0) != 0)
    {
        _realtimePlayback = false;
        ESL_DEBUG_PRINT(0,
                        "SoundRecordingHandler::setRealtimePlayback(): _playbackHandler.setVolumePercents() failed\n");
    }
}

void SoundRecordingHandler::trackTime()
{
    ESL_ASSERT(_recording_session.get());
    const unsigned recordPosition = _recording_session->samples();
    int level = -1;
    std::vector<double> converted;
    if (convertSamples(recordPosition, &converted))
        level = appendSamples(converted);
    else
        ESL_DEBUG_PRINT(0, "SoundRecordingHandler::trackTime(): __convert_samples() failed\n");
    // Every second tick, so about every 100 ms. A level of -1 means nothing was appended and is
    // not reported.
    if (_ticks % 2 == 0 && level >= 0)
        emit updateRecordingLevel(level);
    // From the second tick on there is something to play.
    if (!_playbackHandler.isPlaying() && _ticks > 0)
        _playbackHandler.playBuffer(_buffer_out, _realtimePlayback ? 100 : 0);
    // Paced after appending, so the distance is measured against the newest _written.
    paceMonitor();
    ++_ticks;
}

bool SoundRecordingHandler::convertSamples(unsigned recordPosition, std::vector<double>* converted)
{
    // The code below reads 16-bit frames and the filter expects the input rate, so any other
    // format is refused before the ring is touched.
    if (_buffer.bits() != 16)
    {
        ESL_DEBUG_PRINT(0, "__convert_samples(): unexpected bitness\n");
        return false;
    }
    const int channels = _buffer.channels();
    if (channels < 1)
    {
        ESL_DEBUG_PRINT(0, "__convert_samples(): unexpected number of channels\n");
        return false;
    }
    if (_buffer.frequency() != input_frequency)
    {
        ESL_DEBUG_PRINT(0, "__convert_samples(): unexpected frequency\n");
        return false;
    }
    const long size = _buffer.samples();
    const long start = static_cast<long>(_consumed % static_cast<unsigned long>(size));
    // recordPosition is a place in the ring, while _consumed is a running total. With a ring of
    // 44100 and 88000 consumed, start is 43900; a position of 1000 gives -42900, and one lap added
    // makes 1200 new frames. A full lap looks like 0, so calls must come less than a second apart.
    long count = static_cast<long>(recordPosition) - start;
    while (count < 0)
        count += size;
    // Whole periods of the filter only, so every block leaves the phase where it began.
    count -= count % RecordingResampler::decimation;
    converted->clear();
    if (count == 0)
        return true;

    const unsigned frameBytes = static_cast<unsigned>(2 * channels);
    std::vector<double> input;
    input.reserve(static_cast<size_t>(count));
    {
        // Offsets are in bytes. A block of 1200 mono frames from frame 43900 is 2400 bytes from
        // 87800: 400 up to the ring's end at 88200, then 2000 from its start. The inner scope
        // unlocks before the filter runs.
        SampleBuffer::ScopedLock lock(_buffer, static_cast<unsigned>(start) * frameBytes,
                                      static_cast<unsigned>(count) * frameBytes);
        if (!lock.isLocked())
            return false;
        // The first channel of every frame, across the loop's end.
        for (const auto& [region, bytes] :
             {std::pair(lock.first(), lock.firstLength()), std::pair(lock.second(), lock.secondLength())})
        {
            // A region of length 0 yields no frames, so its pointer is not read when the range
            // does not wrap.
            const int16_t* frames = static_cast<const int16_t*>(region);
            for (unsigned i = 0; i < bytes / frameBytes; ++i)
                input.push_back(frames[i * channels]);
        }
    }
    // Sized for the most the filter may produce, then cut to what it did produce.
    converted->resize(static_cast<size_t>(RecordingResampler::outputRoom(static_cast<int>(count))));
    const int produced = _resampler.process(input.data(), static_cast<int>(input.size()), converted->data(),
                                            static_cast<int>(converted->size()));
    converted->resize(static_cast<size_t>(produced));
    // Advanced only after success, so input behind a failed lock is taken again on the next tick.
    // Frames cut off by the rounding above are also left for then.
    _consumed += static_cast<unsigned long>(count);
    return true;
}

int SoundRecordingHandler::appendSamples(const std::vector<double>& converted)
{
    const long room = static_cast<long>(_buffer_out.samples()) - _written;
    if (room <= 0)
    {
        ESL_DEBUG_PRINT(2, "__adjust_samples(): buffer_out has %d free bytes\n", static_cast<int>(room * 2));
        return -1;
    }
    // The last block may not fit: with room for 100 samples and 400 converted, 100 are stored and
    // the rest is dropped.
    const long count = std::min(static_cast<long>(converted.size()), room);
    if (count == 0)
        return -1;
    std::vector<int16_t> block(static_cast<size_t>(count));
    // A filter may overshoot the 16-bit range, and converting such a value directly is undefined;
    // 40000.0 is stored as 32767.
    for (long i = 0; i < count; ++i)
        block[i] = static_cast<int16_t>(std::clamp(converted[i], -32768.0, 32767.0));
    SampleBuffer::ScopedLock lock(_buffer_out, static_cast<unsigned>(_written) * 2, static_cast<unsigned>(count) * 2);
    if (!lock.isLocked())
    {
        ESL_DEBUG_PRINT(0, "__adjust_samples(): sample buffer buffer_out failed to lock\n");
        return -1;
    }
    // Works on the private block, so the samples are levelled before they reach the buffer the
    // monitor plays.
    const RecordingLeveller::Result levelled = _leveller.level(block.data(), static_cast<int>(count), _written);
    // count never exceeds the room left, so the range does not wrap and the first region holds all
    // of it.
    memcpy(lock.first(), block.data(), lock.firstLength());
    _written += count;
    return levelled.levelPercents;
}

// The monitor trails the recording by 600 to 1200 samples: far enough never
// to play what is not yet written, near enough to sound live.
void SoundRecordingHandler::paceMonitor()
{
    if (!_playbackHandler.isPlaying())
        return;
    // Turns milliseconds into output samples: 900 ms are 7200. With 8000 written the distance is
    // -800, negative because the monitor is behind, and within the band given above.
    const long played = static_cast<long>(_playbackHandler.position()) * output_frequency / 1000;
    _playbackHandler.setFrequency(monitorFrequencyForDistance(played - _written));
}

void SoundRecordingHandler::stopWaitingForEngine()
{
    if (!_usedConnection)
        return;
    if (!disconnect(_usedConnection))
        qWarning("SoundRecordingHandler: disconnect signal used(SoundEngine::SoundEngineResult) from slot "
                 "soundEngineUsed(SoundEngine::SoundEngineResult) failed\n");
    _usedConnection = QMetaObject::Connection();
}

void SoundRecordingHandler::releaseEngine()
{
    if (!_engineInUse)
        return;
    // Cleared first, so a repeated call finds nothing to do and one use() is not released twice.
    _engineInUse = false;
    soundEngineInstance()->release();
}

} // namespace SoundEngine
