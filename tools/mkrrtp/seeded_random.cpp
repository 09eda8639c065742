#include "mkrrtp/seeded_random.h"

SeededRandom::SeededRandom(uint64_t seed, uint64_t salt) : _state(seed)
{
    // Stir the salt in through one round of the generator itself.
    _state ^= salt * 0xD1B54A32D192ED03ull;
    next();
}

uint64_t SeededRandom::next()
{
    uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t SeededRandom::below(uint64_t bound)
{
    return bound == 0 ? 0 : next() % bound;
}

bool SeededRandom::chance(double percent)
{
    // 53 random bits give a uniform double in [0, 1).
    const double unit = static_cast<double>(next() >> 11) / static_cast<double>(1ull << 53);
    return unit * 100.0 < percent;
}
