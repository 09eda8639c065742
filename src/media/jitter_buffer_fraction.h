// A whole value with a 16-bit fraction, moved by rates so that slow drifts
// of a fraction of a sample per packet still add up.
#pragma once

#include <cstdint>

struct FractionalValue
{
    int32_t whole = 0;
    uint16_t fraction = 0;

    // Moves the value by ((advance >> 3) x rate) / 65536, the low 16 bits
    // carried in the fraction; a negative advance moves it down. 64-bit
    // arithmetic so a large advance cannot overflow the product.
    void AddRate(int32_t advance, uint32_t rate) { Add(static_cast<int64_t>(advance >> 3) * rate); }
    void SubtractRate(int32_t advance, uint32_t rate) { Add(-(static_cast<int64_t>(advance >> 3) * rate)); }

private:
    void Add(int64_t delta)
    {
        const int64_t total = static_cast<int64_t>(fraction) + delta;
        whole = static_cast<int32_t>(static_cast<uint32_t>(whole) + static_cast<uint32_t>(total >> 16));
        fraction = static_cast<uint16_t>(total & 0xFFFF);
    }
};
