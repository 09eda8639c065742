/*
 * Adds streams into a shared frame, limiting after each addition, and encodes the result.
 */
#include "media/frame_mixer.h"

#include <algorithm>

#include "esl/esl_assert.h"
#include "media/g711.h"

// The sum is formed in int, so it cannot overflow before the clamp: 30000 + 10000 is stored as
// 32767. A later -20000 then gives 12767, not 20000, so the order of loud streams can matter.
void FrameMixer::Add(int position, const int16_t* samples, int n)
{
    ESL_ASSERT(position >= 0 && n >= 0 && position + n <= kSamples);
    for (int i = 0; i < n; ++i)
    {
        const int sum = mix_[position + i] + samples[i];
        mix_[position + i] = static_cast<int16_t>(std::clamp(sum, -kLimit, kLimit));
    }
}

void FrameMixer::ToMuLaw(uint8_t* frame) const
{
    linearBlockToG711(mix_.data(), frame, kSamples, G711Tables::kMuLaw);
}
