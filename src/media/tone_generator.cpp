/*
 * Synthesises tones by stepping through one shared sine table and encoding each sample as G.711.
 * Each generator checks its arguments before writing; the fixed-frequency ones then run one Phase
 * per tone, while the sweep computes its table index directly. Amplitudes and the two-tone gains
 * weigh linear samples before encoding, whereas singleToneDb and sweepTone encode at table level
 * and then apply the gain to the finished bytes in place.
 */
#include "media/tone_generator.h"

#include <initializer_list>

#include "media/g711.h"

namespace {

constexpr int kTableSize = G711Tables::kSineEntries;
constexpr int kAmplitudeScale = G711Tables::kSineAmplitude;
constexpr int kDbShift = 13; // Q12 gain and halving: a 0 dB pair of tones cannot clip

// A tone's position in the sine table, advanced one sample at a time.
class Phase
{
public:
    // Passing the number of samples already produced as startSample continues a tone across
    // buffers without a jump. The product is taken in 64 bits before the modulo: frequency 1000 at
    // sample 12 gives 12000 % 8000 = 4000.
    Phase(int frequency, int startSample)
        : _step(frequency), _phase(static_cast<int>(static_cast<int64_t>(frequency) * startSample % kTableSize))
    {}

    int64_t next()
    {
        const int64_t value = G711Tables::sine(_phase);
        _phase += _step;
        // One subtraction is enough because step and phase are both below the table size: 7000 +
        // 1500 = 8500 wraps to 500.
        if (_phase > kTableSize - 1)
            _phase -= kTableSize;
        return value;
    }

private:
    int _step;
    int _phase;
};

bool isValidFrequency(int frequency)
{
    return frequency >= 0 && frequency < kTableSize;
}

bool areValid(std::initializer_list<int> frequencies, int n, int law, int startSample)
{
    for (int frequency : frequencies)
        if (!isValidFrequency(frequency))
            return false;
    return n >= 0 && startSample >= 0 && G711Tables::isValidLaw(law);
}

// Sums are formed in 64 bits so that no amplitude can overflow; out-of-range
// results saturate in the encoder.
uint8_t encode(int64_t sample, int law)
{
    if (sample > 32767)
        sample = 32767;
    if (sample < -32768)
        sample = -32768;
    return linearToG711(static_cast<int>(sample), law);
}

} // namespace

bool singleTone(int frequency, int n, int amplitude, uint8_t* output, int law, int startSample)
{
    if (!areValid({frequency}, n, law, startSample))
        return false;
    Phase phase(frequency, startSample);
    // Multiplying before dividing keeps the fraction that an early integer division would drop.
    for (int i = 0; i < n; ++i)
        output[i] = encode(amplitude * phase.next() / kAmplitudeScale, law);
    return true;
}

bool singleToneDb(int frequency, int n, int gainDb, uint8_t* output, int law, int startSample)
{
    if (!areValid({frequency}, n, law, startSample))
        return false;
    Phase phase(frequency, startSample);
    for (int i = 0; i < n; ++i)
        output[i] = encode(phase.next(), law);
    if (gainDb != 0)
        applyG711Gain(output, output, n, gainDb, law);
    return true;
}

bool twoTones(int frequency1, int frequency2, int n, int amplitude1, int amplitude2, uint8_t* output, int law,
              int startSample)
{
    if (!areValid({frequency1, frequency2}, n, law, startSample))
        return false;
    Phase phase1(frequency1, startSample);
    Phase phase2(frequency2, startSample);
    for (int i = 0; i < n; ++i)
    {
        const int64_t tone1 = amplitude1 * phase1.next();
        output[i] = encode((amplitude2 * phase2.next() + tone1) / kAmplitudeScale, law);
    }
    return true;
}

bool twoTonesDb(int frequency1, int frequency2, int n, int gain1Db, int gain2Db, uint8_t* output, int law,
                int startSample)
{
    if (!areValid({frequency1, frequency2}, n, law, startSample))
        return false;
    const int64_t gain1 = G711Tables::gainStep(g711GainStep(gain1Db));
    const int64_t gain2 = G711Tables::gainStep(g711GainStep(gain2Db));
    Phase phase1(frequency1, startSample);
    Phase phase2(frequency2, startSample);
    for (int i = 0; i < n; ++i)
    {
        const int64_t tone1 = gain1 * phase1.next();
        // The shift covers the 12 fraction bits of the gain plus one for halving the sum. With
        // both gains at 4096 and both samples at 32000, 262144000 >> 13 gives 32000, not 64000.
        output[i] = encode((gain2 * phase2.next() + tone1) >> kDbShift, law);
    }
    return true;
}

bool threeTones(int frequency1, int frequency2, int frequency3, int n, int amplitude1, int amplitude2, int amplitude3,
                uint8_t* output, int law, int startSample)
{
    if (!areValid({frequency1, frequency2, frequency3}, n, law, startSample))
        return false;
    Phase phase1(frequency1, startSample);
    Phase phase2(frequency2, startSample);
    Phase phase3(frequency3, startSample);
    for (int i = 0; i < n; ++i)
    {
        const int64_t tone1 = amplitude1 * phase1.next();
        const int64_t tone2 = amplitude2 * phase2.next();
        // Dividing once after the sum rounds once instead of three times.
        output[i] = encode((tone2 + tone1 + amplitude3 * phase3.next()) / kAmplitudeScale, law);
    }
    return true;
}

bool sweepTone(int frequency1, int frequency2, int n, int gainDb, uint8_t* output, int law)
{
    if (!areValid({frequency1, frequency2}, n, law, 0))
        return false;
    // Half the difference is right because the index i * e / n grows with the square of i, which
    // doubles the slope. From 400 to 800 over 8000 samples growth is 200, and at sample 4000 the
    // index advances by about 600 per sample, midway between the two. The index stays non-negative
    // in a falling sweep too, and n = 0 never reaches the division.
    const int64_t growth = (frequency2 - frequency1) / 2;
    int64_t e = static_cast<int64_t>(frequency1) * n;
    for (int i = 0; i < n; ++i)
    {
        output[i] = encode(G711Tables::sine(static_cast<int>(i * e / n % kTableSize)), law);
        e += growth;
    }
    if (gainDb != 0)
        applyG711Gain(output, output, n, gainDb, law);
    return true;
}
