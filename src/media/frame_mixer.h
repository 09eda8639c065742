// Sums the decoded audio of every stream into one 160-sample frame,
// saturating symmetrically at +-32767, and encodes it as mu-law.
#pragma once

#include <array>
#include <cstdint>

class FrameMixer
{
public:
    static constexpr int kSamples = 160;
    static constexpr int kLimit = 32767;

    void Clear() { mix_.fill(0); }
    // Adds n samples at position; the span must lie inside the frame.
    void Add(int position, const int16_t* samples, int n);
    void ToMuLaw(uint8_t* frame) const;

    const std::array<int16_t, kSamples>& samples() const { return mix_; }

private:
    std::array<int16_t, kSamples> mix_{};
};
