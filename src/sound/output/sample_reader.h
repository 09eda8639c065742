// Reads a sample held in memory from its start to its end.
#pragma once

#include <memory>

#include "sound/output/sound_reader.h"

namespace SoundOutput {

class SoundCore;

class SampleReader : public SoundReader
{
public:
    explicit SampleReader(std::shared_ptr<SoundCore> sound);

    Fetch next(float* frame) override;
    bool seek(uint64_t frame) override;

private:
    const std::shared_ptr<SoundCore> _sound;
    uint64_t _position = 0;
};

} // namespace SoundOutput
