// Reads a user stream: asks its read callback for the next chunk whenever
// the previous one is used up, and stands in silence when it has nothing.
#pragma once

#include <memory>
#include <vector>

#include "sound/output/sound_reader.h"

namespace SoundOutput {

class SoundCore;

class UserStreamReader : public SoundReader
{
public:
    explicit UserStreamReader(std::shared_ptr<SoundCore> sound);

    Fetch next(float* frame) override;
    void beginBlock() override;
    bool seek(uint64_t frame) override;

private:
    bool refill();

    const std::shared_ptr<SoundCore> _sound;
    const unsigned _frameBytes;
    std::vector<uint8_t> _chunk;
    size_t _offset = 0;
    size_t _filled = 0;
    // A callback that gave nothing is asked again only in the next block.
    bool _starved = false;
};

} // namespace SoundOutput
