/*
 * Hides lost blocks by repeating the last pitch periods of the audio before the loss, fading them
 * out as the loss goes on and blending back into good audio afterwards. The count of erased blocks
 * selects the treatment. Good and synthetic blocks alike go through saveBlock, which extends the
 * history and returns audio kDelay samples late; that delay lets the start of an erasure still
 * smooth samples not yet played. During an erasure the synthetic signal comes from a frozen copy
 * of the history, read in a circle.
 */
#include "media/packet_loss_concealer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int kQ15One = 32768;
constexpr int kAttenuationStep = 6553;  // 0.2 in Q15: one block's fade
// Tied to kBlockSize: the slope times the block size should come to about one kAttenuationStep, or
// the level jumps between blocks.
constexpr int kAttenuationSlope = 81;   // the same fade spread over a block
constexpr int kOverlapGrowth = 32;      // 4 ms more fade-in per lost block
constexpr int kLastAttenuatedBlock = 5; // later lost blocks are silent
constexpr int kCorrelationLength = 160;
constexpr int kPitchSearchSpan = PacketLossConcealer::kMaxPitch - PacketLossConcealer::kMinPitch + 1;
// How far back from the end of the history the pitch search reads.
constexpr int kSearchStart = PacketLossConcealer::kMaxPitch + kCorrelationLength;

} // namespace

// The pitch fields other than the start are left alone, since a zero block count makes the next
// loss go through beginErasure, which sets them. The zeroed history makes a loss before any good
// audio come out silent.
void PacketLossConcealer::init()
{
    _erasedBlocks = 0;
    _pitchBufferStart = kHistoryLength;
    std::fill(std::begin(_history), std::end(_history), int16_t{0});
}

// Handles whole blocks; a remainder shorter than kBlockSize is not written to the output, so count
// should be a multiple of it. Null input marks every block as lost.
void PacketLossConcealer::process(const int16_t* input, int16_t* output, int count)
{
    int16_t block[kBlockSize];
    for (int done = 0; done + kBlockSize <= count; done += kBlockSize)
    {
        if (input)
        {
            std::memcpy(block, input + done, sizeof block);
            goodBlock(block);
        }
        else
        {
            lostBlock(block);
        }
        std::memcpy(output + done, block, sizeof block);
    }
}

void PacketLossConcealer::goodBlock(int16_t* block)
{
    if (_erasedBlocks != 0)
    {
        // Needs the block count for its length and gain, so the reset comes after it.
        fadeInAfterErasure(block);
        _erasedBlocks = 0;
    }
    saveBlock(block);
}

// Blends the first samples of good audio with the continuing synthetic speech,
// whose weight shrinks the longer the erasure lasted.
void PacketLossConcealer::fadeInAfterErasure(int16_t* block)
{
    // With an overlap of 20 samples, two lost blocks give 20 + 32 = 52 samples of fade-in, unless
    // the block is shorter.
    const int length = std::min(_overlapLength + (_erasedBlocks - 1) * kOverlapGrowth, kBlockSize);
    int16_t synthetic[kBlockSize];
    readSynthetic(synthetic, length);

    // The level at which the next lost block would have started: full after one loss, 6556 (about
    // 0.2) after five and 0 from six on, so the synthetic part joins without a step.
    const int gain = _erasedBlocks <= kLastAttenuatedBlock ? kQ15One - (_erasedBlocks - 1) * kAttenuationStep : 0;
    const int increment = kQ15One / length;
    const int leftStep = (increment * gain) >> 15;
    int left = ((kQ15One - increment) * gain) >> 15;
    int right = increment;
    for (int i = 0; i < length; ++i)
    {
        block[i] = static_cast<int16_t>((block[i] * right + synthetic[i] * left) >> 15);
        left -= leftStep;
        right += increment;
    }
}

void PacketLossConcealer::lostBlock(int16_t* block)
{
    // The count still excludes the current block: 0 is the first loss, 1 and 2 the second and
    // third, 3 to 5 the fourth to sixth. The seventh and later are zeros.
    if (_erasedBlocks == 0)
    {
        beginErasure(block);
    }
    else if (_erasedBlocks <= 2)
    {
        extendErasure(block);
    }
    else if (_erasedBlocks <= kLastAttenuatedBlock)
    {
        readSynthetic(block, kBlockSize);
        attenuate(block);
    }
    else
    {
        std::fill(block, block + kBlockSize, int16_t{0});
    }
    ++_erasedBlocks;
    saveBlock(block);
}

void PacketLossConcealer::beginErasure(int16_t* block)
{
    // The history keeps shifting during the erasure, so the period is taken from a copy. findPitch
    // reads that copy and must follow.
    std::memcpy(_pitchBuffer, _history, sizeof _pitchBuffer);
    _pitchPeriod = findPitch();
    _overlapLength = _pitchPeriod >> 2;
    // Kept unsmoothed, because addPitchPeriodOverlap blends it again with an earlier stretch each
    // time the buffer grows.
    std::memcpy(_lastQuarterWave, _pitchBuffer + kHistoryLength - _overlapLength, _overlapLength * sizeof(int16_t));
    _pitchOffset = 0;
    _pitchBufferLength = _pitchPeriod;
    _pitchBufferStart = kHistoryLength - _pitchBufferLength;

    // Smooth the seam where the repeated period wraps back on itself, and let
    // the history end on the smoothed samples too.
    int16_t* tail = _pitchBuffer + kHistoryLength - _overlapLength;
    overlapAdd(_lastQuarterWave, _pitchBuffer + _pitchBufferStart - _overlapLength, tail, _overlapLength);
    std::memcpy(_history + kHistoryLength - _overlapLength, tail, _overlapLength * sizeof(int16_t));

    readSynthetic(block, kBlockSize);
}

// The second and third lost blocks repeat one more pitch period each, which
// keeps a long erasure from buzzing on a single period.
void PacketLossConcealer::extendErasure(int16_t* block)
{
    // Holds kDelay samples, so a quarter of the longest pitch must not exceed kDelay.
    int16_t oldTail[kDelay];
    const int savedOffset = _pitchOffset;
    readSynthetic(oldTail, _overlapLength);
    // Reading the old signal moved the offset; it is put back so that the new signal covers the
    // same stretch and can be blended with it.
    _pitchOffset = savedOffset;
    // Dropping whole periods keeps the phase: with a period of 50, offset 70 becomes 20.
    while (_pitchOffset > _pitchPeriod)
        _pitchOffset -= _pitchPeriod;

    addPitchPeriodOverlap();

    readSynthetic(block, kBlockSize);
    overlapAdd(oldTail, block, block, _overlapLength);
    attenuate(block);
}

// Called for the second and third lost blocks, so the buffer reaches three periods. kHistoryLength
// must hold three of the longest periods plus a quarter, which the blend reads before the start.
void PacketLossConcealer::addPitchPeriodOverlap()
{
    _pitchBufferLength += _pitchPeriod;
    _pitchBufferStart = kHistoryLength - _pitchBufferLength;
    overlapAdd(_lastQuarterWave, _pitchBuffer + _pitchBufferStart - _overlapLength,
               _pitchBuffer + kHistoryLength - _overlapLength, _overlapLength);
}

void PacketLossConcealer::saveBlock(int16_t* block)
{
    std::memmove(_history, _history + kBlockSize, (kHistoryLength - kBlockSize) * sizeof(int16_t));
    std::memcpy(_history + kHistoryLength - kBlockSize, block, kBlockSize * sizeof(int16_t));
    // The block is replaced by audio ending kDelay samples before the newest. Those last samples
    // stay in the history, where beginErasure can still smooth them.
    std::memcpy(block, _history + kHistoryLength - kBlockSize - kDelay, kBlockSize * sizeof(int16_t));
}

// Coarse search on even offsets, then the two neighbours of the best; the
// first of equal distances wins, so a silent history gives the longest pitch.
int PacketLossConcealer::findPitch() const
{
    // Above any possible distance: a sample adds at most 32768 * 32768 / 128 = 8388608, and 160 of
    // them 1342177280. Offset 0 is therefore accepted at first.
    uint64_t bestDistance = 0xFFFFFFFFu;
    int best = 0;
    for (int offset = 0; offset < kPitchSearchSpan; offset += 2)
    {
        const auto d = static_cast<uint64_t>(distance(offset));
        if (d < bestDistance)
        {
            bestDistance = d;
            best = offset;
        }
    }
    const int coarseBest = best;
    for (int offset : {coarseBest - 1, coarseBest + 1})
    {
        // The best coarse offset may lie at either end of the range and then lacks a neighbour.
        if (offset < 0 || offset >= kPitchSearchSpan)
            continue;
        const auto d = static_cast<uint64_t>(distance(offset));
        if (d < bestDistance)
        {
            bestDistance = d;
            best = offset;
        }
    }
    // Offset 0 compares audio kMaxPitch samples apart, and each further offset shortens that lag
    // by one.
    return kMaxPitch - best;
}

// Compares the newest 160 samples with the 160 lying one candidate period earlier; a smaller sum
// means a better match.
int64_t PacketLossConcealer::distance(int offset) const
{
    const int16_t* candidate = _pitchBuffer + kHistoryLength - kSearchStart + offset;
    const int16_t* reference = _pitchBuffer + kHistoryLength - kCorrelationLength;
    int64_t sum = 0;
    for (int k = 0; k < kCorrelationLength; ++k)
    {
        const int64_t half = (candidate[k] - reference[k]) >> 1;
        sum += (half * half) >> 7;
    }
    return sum;
}

void PacketLossConcealer::readSynthetic(int16_t* out, int count)
{
    while (count > 0)
    {
        // A request may wrap several times: with length 50, offset 30 and count 80 the runs are
        // 20, 50 and 10, leaving offset 10. The offset stays below the length, so each run makes
        // progress.
        const int run = std::min(_pitchBufferLength - _pitchOffset, count);
        std::memcpy(out, _pitchBuffer + _pitchBufferStart + _pitchOffset, run * sizeof(int16_t));
        _pitchOffset += run;
        if (_pitchOffset == _pitchBufferLength)
            _pitchOffset = 0;
        out += run;
        count -= run;
    }
}

// Fades the block from 1 - 0.2 * (erasedBlocks - 1) down by another 0.2.
void PacketLossConcealer::attenuate(int16_t* block) const
{
    // 39321 is 32768 + 6553, so the second lost block (count 1) starts at full level and the sixth
    // (count 5) at 6556.
    int factor = 39321 - kAttenuationStep * _erasedBlocks;
    for (int i = 0; i < kBlockSize; ++i)
    {
        block[i] = static_cast<int16_t>((block[i] * factor) >> 15);
        factor -= kAttenuationSlope;
    }
}

// The two weights sum to 32768 at each step, so the result needs no clipping. For n = 4 the right
// weight runs 8192, 16384, 24576, 32768. n must be at least 1, and out may be the same array as
// either input.
void PacketLossConcealer::overlapAdd(const int16_t* left, const int16_t* right, int16_t* out, int n)
{
    const int increment = kQ15One / n;
    int leftWeight = kQ15One - increment;
    int rightWeight = increment;
    for (int i = 0; i < n; ++i)
    {
        out[i] = static_cast<int16_t>((right[i] * rightWeight + left[i] * leftWeight) >> 15);
        leftWeight -= increment;
        rightWeight += increment;
    }
}
