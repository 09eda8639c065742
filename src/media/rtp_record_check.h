// Decides whether a capture record is an RTP packet the decoder can play,
// keeping a text that says what was wrong with the last one refused.
#pragma once

#include <cstdint>

class RtpRecordCheck
{
public:
    enum Result : int
    {
        kRefused = 0,
        kAccepted = 1,
        kComfortNoise = -1
    };

    // Only the captured bytes are read; a record cut short by the capture
    // (captured below original length) is refused, as it cannot be played.
    Result Check(const uint8_t* record, uint32_t capturedLength, uint32_t originalLength);

    // Why the last refused record was refused; kept until the next check.
    const char* text() const { return text_; }

private:
    Result Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
    Result CheckRtp(const uint8_t* record, uint32_t length);

    char text_[64] = {};
};
