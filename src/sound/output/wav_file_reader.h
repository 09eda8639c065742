// Reads a PCM WAV file stream through its own file handle, a chunk at a time.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "sound/output/sound_reader.h"
#include "sound/output/wav_file_layout.h"

namespace SoundOutput {

class SoundCore;

class WavFileReader : public SoundReader
{
public:
    // A reader that ends at once when the file can no longer be read.
    static std::unique_ptr<SoundReader> open(std::shared_ptr<SoundCore> sound);
    ~WavFileReader() override;

    Fetch next(float* frame) override;
    bool seek(uint64_t frame) override;

private:
    WavFileReader(std::shared_ptr<SoundCore> sound, FILE* file, const WavFileLayout& layout);
    bool refill();

    const std::shared_ptr<SoundCore> _sound;
    FILE* const _file;
    const WavFileLayout _layout;
    uint64_t _position = 0;
    std::vector<uint8_t> _chunk;
    size_t _offset = 0;
    size_t _filled = 0;
};

} // namespace SoundOutput
