// A sound source that the sound engine pulls from the output layer's mixing
// thread; the owner's other calls come from the GUI thread, so an
// implementation guards its state itself.
#pragma once

#include <QObject>

namespace SoundEngine {

class IUserSound
{
public:
    virtual ~IUserSound();

    // Prepares for playing; false when the source is not available.
    virtual bool open() = 0;
    virtual void close() = 0;
    // The bytes asked of data() per call.
    virtual unsigned bufferLength() = 0;
    // Fills exactly `bytes` bytes; false means nothing was delivered.
    virtual bool data(void* buffer, unsigned bytes) = 0;
    // Total length and read position, in samples.
    virtual unsigned long soundLength() = 0;
    virtual unsigned long position() = 0;
    // 0, or negative on failure.
    virtual int setPosition(unsigned long position) = 0;
    virtual int channels() = 0;
    // 8 or 16.
    virtual int bitness() = 0;
    virtual bool isSigned() = 0;
    // In Hz.
    virtual int frequency() = 0;
};

} // namespace SoundEngine

Q_DECLARE_INTERFACE(SoundEngine::IUserSound, "SoundEngine::IUserSound")
