// A small seeded pseudo-random generator (SplitMix64) whose sequence is the
// same on every platform and library, so a capture depends only on its seed.
#pragma once

#include <cstdint>

class SeededRandom
{
public:
    // Streams with the same seed but different salts are independent, so one
    // impairment's choices do not change when another is switched on.
    explicit SeededRandom(uint64_t seed, uint64_t salt = 0);

    uint64_t next();
    // Uniform in 0..bound-1; 0 when bound is 0.
    uint64_t below(uint64_t bound);
    // True with the given probability in percent (0..100).
    bool chance(double percent);

private:
    uint64_t _state;
};
