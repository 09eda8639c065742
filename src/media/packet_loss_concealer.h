// Conceals lost 10 ms blocks of one G.711 stream by pitch-period repetition
// with overlap-add and attenuation, in 16-bit fixed point; one per stream.
#pragma once

#include <cstdint>

class PacketLossConcealer
{
public:
    static constexpr int kBlockSize = 80;
    static constexpr int kMaxPitch = 120;
    static constexpr int kMinPitch = 41;
    // Output lags input by a quarter of the longest pitch period.
    static constexpr int kDelay = kMaxPitch / 4;
    static constexpr int kHistoryLength = 3 * kMaxPitch + kDelay;

    PacketLossConcealer() { init(); }

    void init();

    // Processes count samples in whole 80-sample blocks (a shorter rest is left
    // alone); input null means the stretch was lost. Input and output may be
    // the same buffer.
    void process(const int16_t* input, int16_t* output, int count);

    int erasedBlocks() const { return _erasedBlocks; }
    int pitchPeriod() const { return _pitchPeriod; }

private:
    void goodBlock(int16_t* block);
    void lostBlock(int16_t* block);
    void beginErasure(int16_t* block);
    void extendErasure(int16_t* block);
    void fadeInAfterErasure(int16_t* block);
    void saveBlock(int16_t* block);
    int findPitch() const;
    int64_t distance(int offset) const;
    void readSynthetic(int16_t* out, int count);
    void addPitchPeriodOverlap();
    void attenuate(int16_t* block) const;
    static void overlapAdd(const int16_t* left, const int16_t* right, int16_t* out, int n);

    int _erasedBlocks = 0;
    int _overlapLength = 0;
    int _pitchOffset = 0;
    int _pitchPeriod = 0;
    int _pitchBufferLength = 0;
    // Start of the repeated stretch as an index into _pitchBuffer; the end of
    // the stretch is always the end of the buffer.
    int _pitchBufferStart = kHistoryLength;
    int16_t _pitchBuffer[kHistoryLength] = {};
    int16_t _lastQuarterWave[kDelay] = {};
    int16_t _history[kHistoryLength] = {};
};
