// Reads the samples of a 16-bit PCM mono 8 kHz WAV file, the only audio form
// a capture direction is made from; anything else is refused with its reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class WavReader
{
public:
    // Throws std::runtime_error naming the file and the problem.
    static std::vector<int16_t> read(const std::string& path);
    // The same for the file's bytes; name is used only in messages.
    static std::vector<int16_t> parse(const std::vector<uint8_t>& bytes, const std::string& name);
};
