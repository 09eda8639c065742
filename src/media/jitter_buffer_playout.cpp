// The play-out side of cJB: handing packets out as frames, half frames and
// slices, with gaps and fills where nothing is due.
#include <cassert>

#include "media/jitter_buffer.h"

namespace {

// Caller's view of a part: 0 for no packet, byte counts made positive.
void ToPublic(int32_t handle, int32_t size, int32_t& publicHandle, int32_t& publicSize)
{
    publicHandle = handle == cJB::kNoHandle ? 0 : handle;
    publicSize = handle == cJB::kNoHandle ? 0 : (size < 0 ? -size : size);
}

} // namespace

int cJB::GetFrame(int32_t& handle1, int32_t& handle2, int32_t& size1, int32_t& size2)
{
    CriticalSection section(owner_);
    Part first;
    Part second;
    const int result = TakeFrame(first, second);
    ToPublic(first.handle, first.size, handle1, size1);
    ToPublic(second.handle, second.size, handle2, size2);
    return result;
}

int cJB::GetFrameRaw(int32_t& handle1, int32_t& handle2)
{
    CriticalSection section(owner_);
    Part first;
    Part second;
    const int result = TakeFrame(first, second);
    handle1 = first.handle;
    handle2 = second.handle;
    return result;
}

int cJB::GetHalfFrame(int32_t& handle, int32_t& size)
{
    CriticalSection section(owner_);
    Part part;
    const int result = TakeHalfFrame(part);
    ToPublic(part.handle, part.size, handle, size);
    return result;
}

int cJB::GetHalfFrameRaw(int32_t& handle)
{
    CriticalSection section(owner_);
    Part part;
    const int result = TakeHalfFrame(part);
    handle = part.handle;
    return result;
}

int cJB::GetSamples(int32_t& handle, int32_t& size, int n)
{
    const int result = GetSamplesRaw(handle, size, n);
    if (handle == kNoHandle)
        handle = 0;
    if (size < 0)
        size = -size;
    return result;
}

int cJB::GetSamplesRaw(int32_t& handle, int32_t& size, int n)
{
    CriticalSection section(owner_);
    handle = kNoHandle;
    size = 0;
    if (n < 1)
        return JB_BAD_VALUE;
    Part part;
    const int result = TakePart(n, part);
    handle = part.handle;
    size = part.size;
    return result;
}

// A frame is one packet of 160 samples, two halves of 80, or the first 160
// samples of a longer packet whose rest is kept for the next request.
int cJB::TakeFrame(Part& first, Part& second)
{
    second = {};
    const int result = TakePart(kFrameSamples, first);
    if (result != JB_OK)
        return result;
    const int32_t samples = SamplesIn(first);
    if (samples == kFrameSamples)
    {
        second = first;
        return JB_OK;
    }
    if (samples == kHalfFrameSamples)
        return TakeHalfFrame(second);
    if (samples < kFrameSamples)
    {
        Release(first.handle, first.size);
        first = {};
        return JB_UNUSABLE;
    }
    SplitOff(first, kFrameSamples);
    second = first;
    return JB_OK;
}

int cJB::TakeHalfFrame(Part& part)
{
    const int result = TakePart(kHalfFrameSamples, part);
    if (result != JB_OK)
        return result;
    const int32_t samples = SamplesIn(part);
    if (samples == kHalfFrameSamples)
        return JB_OK;
    if (samples < kHalfFrameSamples)
    {
        Release(part.handle, part.size);
        part = {};
        return JB_UNUSABLE;
    }
    SplitOff(part, kHalfFrameSamples);
    return JB_OK;
}

// The rest of a packet split by the previous request comes first.
int cJB::TakePart(int n, Part& part)
{
    if (leftOver_.handle != kNoHandle)
    {
        part = leftOver_;
        leftOver_ = {};
        return JB_OK;
    }
    return TakeSamples(n, part);
}

int cJB::TakeSamples(int n, Part& part)
{
    part = {};
    if (state_ == State::kIdle)
    {
        ++stats_.idleFrames;
        part.size = n;
        playoutPoint_ += static_cast<uint32_t>(n);
        TraceNow(JitterBufferTrace::kFillFrame, static_cast<uint16_t>(n), 0);
        return JB_OK;
    }
    // Waiting and playing both mean packets are held.
    assert(!entries_.empty());
    const uint32_t due = entries_[entries_.oldest()].timestamp;
    if (state_ == State::kWaiting)
    {
        if (due != playoutPoint_)
        {
            FillWhileWaiting(n, due, part);
            return JB_OK;
        }
        state_ = State::kPlaying;
    }
    if (due == playoutPoint_)
        return HandOutOldest(part);
    FillGap(n, due, part);
    return JB_OK;
}

void cJB::FillWhileWaiting(int n, uint32_t due, Part& part)
{
    ++stats_.waitingFrames;
    part.size = n;
    TraceNow(JitterBufferTrace::kFillFrame, static_cast<uint16_t>(n), 0);
    playoutPoint_ += static_cast<uint32_t>(n);
    if (TimestampDiff(playoutPoint_, due) > 0)
        playoutPoint_ = due;
}

int cJB::HandOutOldest(Part& part)
{
    ++stats_.packetsPlayed;
    const int oldest = entries_.oldest();
    const JitterBufferEntry entry = entries_[oldest];
    part = {entry.handle, entry.size};
    int32_t samples = SamplesIn(part);
    int result = JB_OK;
    if (samples <= 0)
    {
        Release(entry.handle, entry.size);
        part = {};
        samples = 0;
        result = JB_UNUSABLE;
    }
    playoutPoint_ += static_cast<uint32_t>(samples);
    TraceNow(JitterBufferTrace::kPacketHandedOut, entry.sequence, entry.timestamp);
    entries_.Remove(oldest);
    if (entries_.empty())
        state_ = State::kIdle;
    return result;
}

// The packet due next is missing. Usually play n samples of nothing; when the
// oldest held packet is half a frame away, play only that half; otherwise
// realign the play-out point on the oldest packet.
void cJB::FillGap(int n, uint32_t due, Part& part)
{
    ++stats_.gapFrames;
    const int32_t distance = TimestampDiff(due, playoutPoint_);
    if (distance >= n)
    {
        playoutPoint_ += static_cast<uint32_t>(n);
        part.size = n;
    }
    else if (distance == kHalfFrameSamples)
    {
        playoutPoint_ += kHalfFrameSamples;
        part.size = kHalfFrameSamples;
    }
    else
    {
        ++stats_.gapResyncs;
        playoutPoint_ = due;
        part.size = distance < kHalfFrameSamples ? kHalfFrameSamples : n;
    }
    TraceNow(JitterBufferTrace::kGapFrame, static_cast<uint16_t>(part.size), 0);
}

// A part with no packet counts its gap length.
int32_t cJB::SamplesIn(const Part& part)
{
    if (part.handle == kNoHandle || part.size > 0)
        return part.size;
    if (part.size == 0)
        return 0;
    return owner_.GetSamplesNumber(part.handle, -part.size);
}

// Cuts the first `samples` samples off a packet, keeping the rest as the
// left-over; a packet the owner cannot split is handed out whole.
void cJB::SplitOff(Part& part, int samples)
{
    Part first;
    Part rest;
    int split = 0;
    if (part.size < 0)
    {
        int32_t firstBytes = 0;
        int32_t restBytes = 0;
        split =
            owner_.ExtractPacket(part.handle, -part.size, first.handle, firstBytes, rest.handle, restBytes, samples);
        first.size = -firstBytes;
        rest.size = -restBytes;
    }
    else
    {
        split =
            owner_.SplitSamplePacket(part.handle, part.size, first.handle, first.size, rest.handle, rest.size, samples);
    }
    if (split != 1)
        return;
    Release(part.handle, part.size);
    part = first;
    leftOver_ = rest;
}
