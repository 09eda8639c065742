#include "media/jitter_buffer.h"

#include <atomic>
#include <cstdlib>

namespace {

using Tunables = JitterBufferTunables;
constexpr int kNone = JitterBufferEntries::kNone;

// A rise of the transit over the peak by more than this counts as a step.
constexpr int64_t kPeakStepThreshold = 80;
// A raw RTP packet must reach past its timestamp (bytes 4-7).
constexpr int kRtpBytesRead = 8;

std::atomic<uint16_t> nextInstance{0};

// Tunables may be as large as int32 allows, so sums with them wrap instead of
// overflowing.
int32_t WrappingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace

std::unique_ptr<cJB> cJB::Create(cJB_CallBack& owner, int capacity)
{
    if (capacity < 1)
        return nullptr;
    return std::unique_ptr<cJB>(new cJB(owner, capacity));
}

cJB::cJB(cJB_CallBack& owner, int capacity)
    : owner_(owner), instance_(static_cast<uint8_t>(nextInstance.fetch_add(1))), entries_(capacity)
{
    ResetState();
}

cJB::~cJB()
{
    CriticalSection section(owner_);
    for (int at = entries_.oldest(); at != kNone; at = entries_[at].newer)
    {
        Release(entries_[at].handle, entries_[at].size);
    }
    Release(leftOver_.handle, leftOver_.size);
}

void cJB::ResetState()
{
    entries_.Clear();
    resyncPending_ = true;
    state_ = State::kIdle;
    playoutPoint_ = 0;
    lastTimestamp_ = 0;
    lastSequence_ = 0;
    minTransitTimestamp_ = 0;
    transitFloor_ = {};
    peakExcess_ = 0;
    peakSteps_ = 0;
    targetDelay_ = {tunables_[Tunables::kLargeStep], 0};
    stats_ = {};
    leftOver_ = {};
}

void cJB::Reset()
{
    CriticalSection section(owner_);
    ResetState();
    restartMark_ = true;
}

void cJB::ClearRestartMark()
{
    CriticalSection section(owner_);
    restartMark_ = false;
}

bool cJB::IsRestartMarked()
{
    CriticalSection section(owner_);
    return restartMark_;
}

JitterBufferStatistics cJB::GetStatistics()
{
    CriticalSection section(owner_);
    return stats_;
}

// ---- Putting packets ----

int cJB::PutRtpPacket(int32_t handle, const uint8_t* data, int byteLength)
{
    if (data == nullptr || byteLength < kRtpBytesRead)
        return JB_UNUSABLE;
    const auto sequence = static_cast<uint16_t>(data[2] << 8 | data[3]);
    const uint32_t timestamp = uint32_t{data[4]} << 24 | uint32_t{data[5]} << 16 | uint32_t{data[6]} << 8 | data[7];
    return PutPacket(handle, timestamp, sequence, -byteLength);
}

int cJB::PutPacket(int32_t handle, uint32_t timestamp, uint16_t sequence, int32_t size)
{
    CriticalSection section(owner_);
    // Handles 0 and -1 mean "no packet" when handed out, so a packet named by
    // one could never be told from a gap.
    if (handle <= 0)
        return JB_UNUSABLE;

    const uint32_t arrival = owner_.GetTime();
    ++stats_.packetsPut;
    Trace(JitterBufferTrace::kPacketPut, sequence, timestamp, arrival);

    int index = kNone;
    const auto insertion = Insert({kNone, kNone, handle, size, sequence, timestamp, arrival}, index);
    if (insertion == JitterBufferEntries::Insertion::kDuplicate)
        return JB_OK;
    if (insertion == JitterBufferEntries::Insertion::kFull)
        return JB_NO_ENTRY;

    if (!resyncPending_ && BreaksContinuity(index))
    {
        TraceNow(JitterBufferTrace::kContinuityBreak, 0, 0);
        const JitterBufferEntry& entry = entries_[index];
        if (entry.older != kNone || entry.newer != kNone)
        {
            Trace(JitterBufferTrace::kDiscontinuityDrop, sequence, timestamp, arrival);
            Discard(index);
            ++stats_.discontinuityDrops;
            return JB_OK;
        }
        resyncPending_ = true;
    }
    if (resyncPending_)
    {
        Resynchronise(entries_[index]);
        return JB_OK;
    }

    if (insertion == JitterBufferEntries::Insertion::kOutOfOrder)
    {
        ++stats_.outOfOrder;
        if (TimestampDiff(timestamp, playoutPoint_) >= 0)
            return JB_OK;
        Trace(JitterBufferTrace::kLateDrop, sequence, timestamp, arrival);
        Discard(index);
        ++stats_.lateDrops;
        return JB_OK;
    }

    TrackTransit(index);
    lastTimestamp_ = timestamp;
    if (state_ == State::kIdle)
    {
        state_ = State::kWaiting;
        const uint32_t earlier = TimestampDiff(timestamp, playoutPoint_) < 0 ? timestamp : playoutPoint_;
        playoutPoint_ = earlier - static_cast<uint32_t>(tunables_[Tunables::kRestartDelay]);
    }
    return JB_OK;
}

// Files the packet; a full pool sacrifices its oldest packet once. A
// duplicate is released here; kFull means the packet stays the owner's.
JitterBufferEntries::Insertion cJB::Insert(const JitterBufferEntry& packet, int& index)
{
    auto insertion = entries_.Insert(packet, index);
    if (insertion == JitterBufferEntries::Insertion::kFull && !entries_.empty())
    {
        DropOldestForRoom();
        insertion = entries_.Insert(packet, index);
    }
    if (insertion == JitterBufferEntries::Insertion::kDuplicate)
    {
        Release(packet.handle, packet.size);
        TraceNow(JitterBufferTrace::kDuplicateDrop, packet.sequence, packet.timestamp);
    }
    else if (insertion == JitterBufferEntries::Insertion::kFull)
    {
        TraceNow(JitterBufferTrace::kNoEntryFree, 0, 0);
    }
    return insertion;
}

void cJB::DropOldestForRoom()
{
    const JitterBufferEntry& oldest = entries_[entries_.oldest()];
    TraceNow(JitterBufferTrace::kOverflowDrop, oldest.sequence, oldest.timestamp);
    Discard(entries_.oldest());
    if (!entries_.empty())
        playoutPoint_ = entries_[entries_.oldest()].timestamp;
    ++stats_.overflows;
}

// Compared with its older neighbour, else its newer one, else the last packet
// that arrived in order.
bool cJB::BreaksContinuity(int index) const
{
    const JitterBufferEntry& entry = entries_[index];
    const int neighbour = entry.older != kNone ? entry.older : entry.newer;
    const uint32_t referenceTimestamp = neighbour != kNone ? entries_[neighbour].timestamp : lastTimestamp_;
    const uint16_t referenceSequence = neighbour != kNone ? entries_[neighbour].sequence : lastSequence_;
    const int64_t timestampJump = std::llabs(TimestampDiff(entry.timestamp, referenceTimestamp));
    const int sequenceJump = std::abs(SequenceDiff(entry.sequence, referenceSequence));
    return timestampJump > tunables_[Tunables::kMaxTimestampJump] ||
           sequenceJump > tunables_[Tunables::kMaxSequenceJump];
}

void cJB::Resynchronise(const JitterBufferEntry& entry)
{
    const int32_t resyncDelay = tunables_[Tunables::kResyncDelay];
    resyncPending_ = false;
    lastTimestamp_ = entry.timestamp;
    lastSequence_ = entry.sequence;
    minTransitTimestamp_ = entry.timestamp;
    transitFloor_ = {static_cast<int32_t>(entry.arrival - entry.timestamp), 0};
    peakExcess_ = 0;
    peakSteps_ = 0;
    state_ = State::kWaiting;
    playoutPoint_ = entry.timestamp - static_cast<uint32_t>(resyncDelay);
    targetDelay_ = {resyncDelay, 0xFFFF};
}

// Transit = arrival - timestamp. The floor follows the lowest transit, rising
// slowly while packets arrive later than it; each new low re-tunes the
// target delay from the peak seen since the previous low.
void cJB::TrackTransit(int index)
{
    const JitterBufferEntry& entry = entries_[index];
    lastSequence_ = entry.sequence;
    const auto transit = static_cast<int32_t>(entry.arrival - entry.timestamp);
    const auto excess =
        static_cast<int32_t>(static_cast<uint32_t>(transit) - static_cast<uint32_t>(transitFloor_.whole));
    if (excess <= 0)
    {
        OnNewLowTransit(index, transit);
        return;
    }
    transitFloor_.AddRate(TimestampDiff(entry.timestamp, lastTimestamp_), tunables_.floorDriftRate());
    if (excess > peakExcess_)
    {
        if (int64_t{excess} - peakExcess_ > kPeakStepThreshold)
            ++peakSteps_;
        peakExcess_ = excess;
    }
}

void cJB::OnNewLowTransit(int index, int32_t transit)
{
    const JitterBufferEntry& entry = entries_[index];
    transitFloor_ = {transit, 0};
    Trace(JitterBufferTrace::kNewLowTransit, entry.sequence, entry.timestamp, entry.timestamp - playoutPoint_);
    Trace(JitterBufferTrace::kPeakExcess, entry.sequence, entry.timestamp, static_cast<uint32_t>(peakExcess_));
    MoveTargetDelay(entry);
    Trace(JitterBufferTrace::kTargetDelay, entry.sequence, entry.timestamp, static_cast<uint32_t>(targetDelay_.whole));

    if (state_ == State::kPlaying)
    {
        stats_.lastDelay = TimestampDiff(entry.timestamp, playoutPoint_);
        const int64_t skipThreshold = int64_t{targetDelay_.whole} + tunables_[Tunables::kSkipSlack];
        if (stats_.lastDelay > skipThreshold && tunables_[Tunables::kSkipDisabled] == 0)
            SkipAhead(index);
    }
    minTransitTimestamp_ = entry.timestamp;
    peakExcess_ = 0;
    peakSteps_ = 0;
}

// Grows fast while the peak excess is above the target, slowly while it is
// within the margin below it, and otherwise decays with the time since the
// previous low.
void cJB::MoveTargetDelay(const JitterBufferEntry& entry)
{
    if (targetDelay_.whole < peakExcess_)
    {
        targetDelay_ = {WrappingAdd(targetDelay_.whole, tunables_[Tunables::kLargeStep]), 0xFFFF};
    }
    else if (int64_t{targetDelay_.whole} - tunables_[Tunables::kStepMargin] < peakExcess_)
    {
        targetDelay_ = {WrappingAdd(targetDelay_.whole, tunables_[Tunables::kSmallStep]), 0xFFFF};
    }
    else
    {
        targetDelay_.SubtractRate(TimestampDiff(entry.timestamp, minTransitTimestamp_), tunables_.delayDecayRate());
    }
}

// Play-out has fallen too far behind the newly arrived packet: drop the
// packets before its timestamp minus the target delay and play on from the
// entry nearest to that point.
void cJB::SkipAhead(int arrived)
{
    const uint32_t limit = entries_[arrived].timestamp - static_cast<uint32_t>(targetDelay_.whole);
    const int oldest = entries_.oldest();
    if (TimestampDiff(entries_[oldest].timestamp, limit) >= 0)
    {
        --stats_.skipCount;
        return;
    }
    const int start = ChooseSkipStart(arrived, limit);
    for (int at = oldest; at != start; at = entries_[at].newer)
    {
        const JitterBufferEntry& dropped = entries_[at];
        TraceNow(JitterBufferTrace::kSkipDrop, dropped.sequence, dropped.timestamp);
        Release(dropped.handle, dropped.size);
    }
    entries_.DropOlderThan(start);
    playoutPoint_ = entries_[start].timestamp;
}

// The first entry not before the limit, or its older neighbour when that one
// is at least as close to the limit.
int cJB::ChooseSkipStart(int arrived, uint32_t limit)
{
    for (int at = entries_[entries_.oldest()].newer; at != kNone; at = entries_[at].newer)
    {
        ++stats_.skipCount;
        const int64_t ahead = TimestampDiff(entries_[at].timestamp, limit);
        if (ahead < 0)
            continue;
        const int older = entries_[at].older;
        const int64_t behind = TimestampDiff(limit, entries_[older].timestamp);
        if (ahead < behind)
            return at;
        --stats_.skipCount;
        return older;
    }
    return arrived;
}

void cJB::Discard(int index)
{
    Release(entries_[index].handle, entries_[index].size);
    entries_.Remove(index);
}

void cJB::Release(int32_t handle, int32_t size)
{
    if (handle == kNoHandle)
        return;
    if (size > 0)
    {
        owner_.FreeSamplePacket(handle, size);
    }
    else
    {
        owner_.FreePacket(handle, -size);
    }
}

// ---- Tunables and tracing ----

int cJB::SetParam(int index, int32_t value)
{
    CriticalSection section(owner_);
    return tunables_.Set(index, value);
}

int32_t cJB::GetParam(int index)
{
    CriticalSection section(owner_);
    return Tunables::IsValidIndex(index) ? tunables_[index] : JB_BAD_INDEX;
}

int cJB::SetParams(const Tunables::Values& values)
{
    CriticalSection section(owner_);
    for (int index = 0; index < Tunables::kCount; ++index)
    {
        const int result = Tunables::Check(index, values[index]);
        if (result != JB_OK)
            return result;
    }
    for (int index = 0; index < Tunables::kCount; ++index)
        tunables_.Set(index, values[index]);
    return JB_OK;
}

void cJB::GetParams(Tunables::Values& values)
{
    CriticalSection section(owner_);
    values = tunables_.values();
}

void cJB::SetDefaultParams()
{
    CriticalSection section(owner_);
    tunables_.SetDefaults();
}

void cJB::SetLogEnable(int flag)
{
    CriticalSection section(owner_);
    logEnabled_ = flag;
}

void cJB::SetLogMask(uint32_t mask)
{
    CriticalSection section(owner_);
    logMask_ = mask;
}

bool cJB::Tracing(JitterBufferTrace event) const
{
    return logEnabled_ != 0 && (logMask_ >> static_cast<unsigned>(event) & 1U) != 0;
}

void cJB::Trace(JitterBufferTrace event, uint16_t sequence, uint32_t timestamp, uint32_t value)
{
    if (!Tracing(event))
        return;
    const JBUFFER_LOG_REC_tag record{static_cast<uint8_t>(event), instance_, sequence, timestamp, value};
    owner_.Log(record);
}

// For events stamped with the current time, asked of the owner only when the
// record is wanted.
void cJB::TraceNow(JitterBufferTrace event, uint16_t sequence, uint32_t timestamp)
{
    if (Tracing(event))
        Trace(event, sequence, timestamp, owner_.GetTime());
}
