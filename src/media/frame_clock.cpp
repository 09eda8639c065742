/*
 * Starts the frame clock and advances it one frame at a time.
 */
#include "media/frame_clock.h"

void FrameClock::Start(uint32_t timeMs)
{
    started_ = true;
    current_ = timeMs;
    next_ = timeMs;
}

// Steps from next_, not current_, so a SetCurrent between ticks does not shift the frame grid.
void FrameClock::TickFrame()
{
    current_ = next_;
    next_ += kFrameMs;
}
