// Process-wide G.711 tables (decode, encode, law conversion, gain steps and
// gain tables, sine): built once before main runs and read-only afterwards,
// so any thread may read them; no other static initialiser may use them.
#pragma once

#include <cstdint>

class G711Tables
{
public:
    // Law numbers used throughout the media layer.
    static constexpr int kMuLaw = 0;
    static constexpr int kALaw = 1;
    static constexpr int kLawCount = 2;

    // Entries 0..16383 hold the code of sample j*4 (as signed 16 bits); the
    // last entry holds the code of -1.
    static constexpr int kEncodeEntries = 16385;
    static constexpr int kEncodeIndexOfMinusOne = 16384;

    static constexpr int kMinGainDb = -10;
    static constexpr int kMaxGainDb = 12;
    static constexpr int kGainSteps = kMaxGainDb - kMinGainDb + 1;
    static constexpr int32_t kUnityGainQ12 = 4096;

    static constexpr int kSineEntries = 8000;
    static constexpr int kSineAmplitude = 16383;

    static bool isValidLaw(int law) { return law == kMuLaw || law == kALaw; }

    // Encode table index of a linear sample: non-negative samples by their top
    // 14 bits, negative ones rounded toward zero to a multiple of 4, except
    // -1..-3, which get the entry of -1; out-of-range values saturate.
    static int encodeIndex(int sample)
    {
        if (sample >= 0)
            return sample < 32768 ? sample >> 2 : 8191;
        if (sample < -32768)
            return 8192;
        return (static_cast<int>(static_cast<uint16_t>(sample)) + 3) >> 2;
    }

    // Accessors take indices that the caller has already checked.
    static int16_t decode(int law, uint8_t code) { return _tables._decode[law][code]; }
    static uint8_t encode(int law, int index) { return _tables._encode[law][index]; }
    static uint8_t alawToUlaw(uint8_t code) { return _tables._alawToUlaw[code]; }
    static uint8_t ulawToAlaw(uint8_t code) { return _tables._ulawToAlaw[code]; }
    static int32_t gainStep(int step) { return _tables._gainSteps[step]; }
    static uint8_t gain(int step, int law, uint8_t code) { return _tables._gain[step][law][code]; }
    static int16_t sine(int phase) { return _tables._sine[phase]; }

    // The G.711 formulas the tables are filled from, kept public so that the
    // encode table index rule can be checked against them.
    static int16_t decodeMuLaw(uint8_t code);
    static int16_t decodeALaw(uint8_t code);
    static uint8_t encodeMuLaw(int16_t sample);
    static uint8_t encodeALaw(int16_t sample);

private:
    G711Tables();

    void buildSine();
    void buildGainSteps();
    void buildLaw(int law);
    void buildLawConversions();

    static const G711Tables _tables;

    int16_t _decode[kLawCount][256];
    uint8_t _encode[kLawCount][kEncodeEntries];
    uint8_t _alawToUlaw[256];
    uint8_t _ulawToAlaw[256];
    int32_t _gainSteps[kGainSteps];
    uint8_t _gain[kGainSteps][kLawCount][256];
    int16_t _sine[kSineEntries];
};
