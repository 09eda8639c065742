/*
 * Plays the part of a sound device without making sound: it counts calls and frames in a state
 * shared with the test and takes its failures from there. A successful open() starts the pacer,
 * which write() advances and timeUntilReady() asks, so open() has to come first. Recording is
 * separate and hands out a numbered ramp.
 */
#include "fakes/fake_output.h"

FakeOutput::FakeOutput(std::shared_ptr<FakeOutputState> state) : _state(std::move(state)) {}

int FakeOutput::driverCount()
{
    // Read before the countdown, so the query that reaches zero still reports the drivers: with 1,
    // the first call sees them and the second gets 0.
    const int count = _state->drivers;
    if (_state->countsBeforeVanishing > 0 && --_state->countsBeforeVanishing == 0)
        _state->drivers = 0;
    return count;
}

std::string FakeOutput::driverName(int index)
{
    return index == 0 ? "Fake device" : "Fake device " + std::to_string(index);
}

SoundOutput::Result FakeOutput::open(int, const SoundOutput::BufferSettings&, SoundOutput::MixFormat* format)
{
    ++_state->opens;
    if (_state->failingOpens > 0)
    {
        --_state->failingOpens;
        return SoundOutput::err_output_init;
    }
    *format = SoundOutput::MixFormat{8000, 1};
    _pacer.start(format->rate);
    return SoundOutput::ok;
}

std::chrono::nanoseconds FakeOutput::timeUntilReady(bool)
{
    return _pacer.timeUntilDue();
}

SoundOutput::Result FakeOutput::write(const float*, unsigned frames)
{
    _pacer.advance(frames);
    // Added before the block is counted, so whoever sees the new count also finds its frames.
    _state->frames += frames;
    ++_state->writes;
    return SoundOutput::ok;
}

void FakeOutput::close()
{
    ++_state->closes;
}

int FakeOutput::recordDriverCount()
{
    return _state->recordDrivers;
}

std::string FakeOutput::recordDriverName(int index)
{
    return "Fake input " + std::to_string(index);
}

SoundOutput::Result FakeOutput::startRecording(int, int, int)
{
    // A fixed amount per recording, so that what lands in the sample is known.
    _capturedLeft = 3000;
    _nextCaptured = 1;
    return SoundOutput::ok;
}

size_t FakeOutput::readRecorded(int16_t* samples, size_t count)
{
    // Reads of 2000 give 2000, then 1000, then 0.
    const size_t n = std::min(count, _capturedLeft);
    for (size_t i = 0; i < n; ++i)
        samples[i] = _nextCaptured++;
    _capturedLeft -= n;
    return n;
}

void FakeOutput::stopRecording()
{
    _capturedLeft = 0;
}
