// A channel for a sound file: creates the file channel when played and hands
// every operation to it.
#pragma once

#include <memory>

#include <QString>

#include "sound/amplified_sound_file_channel_info.h"

namespace SoundEngine {

class FileChannelInfo : public IChannelInfo
{
public:
    explicit FileChannelInfo(const QString& fileName);
    ~FileChannelInfo() override;

    int play(int volume) override;
    int pause() override;
    int resume() override;
    int stop() override;
    bool isPlaying() override;
    bool isPaused() override;
    unsigned soundLength() override;
    unsigned position() override;
    int setPosition(unsigned position) override;
    unsigned playingTimeMs() override;
    int frequency() override;
    int setFrequency(int frequency) override;
    int volume() override;
    int setVolume(int volume) override;
    double amplification() override;
    int setAmplification(double ratio) override;

private:
    const QString _fileName;
    std::unique_ptr<AmplifiedSoundFileChannelInfo> _channel_info;
};

} // namespace SoundEngine
