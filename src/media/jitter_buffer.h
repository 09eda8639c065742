// Adaptive jitter buffer for one RTP stream: takes packets in arrival order
// and hands them out in play-out order as 160- or 80-sample parts, adapting
// its delay to the packets' transit times.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "media/jitter_buffer_callback.h"
#include "media/jitter_buffer_entries.h"
#include "media/jitter_buffer_fraction.h"
#include "media/jitter_buffer_result.h"
#include "media/jitter_buffer_tunables.h"

struct JitterBufferStatistics
{
    int packetsPut = 0;
    int outOfOrder = 0;
    int gapFrames = 0;
    int overflows = 0;
    int discontinuityDrops = 0;
    int lateDrops = 0;
    int skipCount = 0;
    int idleFrames = 0;
    int waitingFrames = 0;
    int packetsPlayed = 0;
    int gapResyncs = 0;
    int lastDelay = 0; // newest timestamp minus the play-out point while playing
};

// Packets are the owner's, named by handles above 0; the buffer holds them
// until it hands them out (ownership then passes to the caller, whatever the
// result) or releases them through the owner. Every operation but Create and
// GetDelay runs inside the owner's SemTake/SemRelease.
class cJB
{
public:
    static constexpr int kFrameSamples = 160;
    static constexpr int kHalfFrameSamples = 80;
    static constexpr int32_t kNoHandle = -1;

    // Null when capacity is below 1. Destroying the buffer releases every
    // packet it still holds, so the owner must outlive it.
    static std::unique_ptr<cJB> Create(cJB_CallBack& owner, int capacity);
    ~cJB();
    cJB(const cJB&) = delete;
    cJB& operator=(const cJB&) = delete;

    // size: positive samples, or minus the packet's byte length. A handle below
    // 1 is refused with JB_UNUSABLE; on any non-zero result the packet stays
    // the owner's.
    int PutPacket(int32_t handle, uint32_t timestamp, uint16_t sequence, int32_t size);
    // The same for a raw RTP packet, reading sequence and timestamp from its
    // header; `handle` is the owner's name for `data`.
    int PutRtpPacket(int32_t handle, const uint8_t* data, int byteLength);

    // Handle 0 (with size 0) means nothing to play for that part; otherwise the
    // size is a byte count, or a sample count for packets put with one.
    // handle1 == handle2 when one packet covers the frame.
    int GetFrame(int32_t& handle1, int32_t& handle2, int32_t& size1, int32_t& size2);
    int GetHalfFrame(int32_t& handle, int32_t& size);
    // The next packet, unsplit, or n samples of gap (handle 0, size = samples).
    int GetSamples(int32_t& handle, int32_t& size, int n);
    // Raw forms: kNoHandle for none; GetSamplesRaw gives the size as kept.
    int GetFrameRaw(int32_t& handle1, int32_t& handle2);
    int GetHalfFrameRaw(int32_t& handle);
    int GetSamplesRaw(int32_t& handle, int32_t& size, int n);

    int SetParam(int index, int32_t value);
    // The value, or JB_BAD_INDEX.
    int32_t GetParam(int index);
    // All or nothing: the first bad value's code is returned and no value is set.
    int SetParams(const JitterBufferTunables::Values& values);
    void GetParams(JitterBufferTunables::Values& values);
    void SetDefaultParams();

    void SetLogEnable(int flag);
    void SetLogMask(uint32_t mask);

    int32_t GetDelay() const { return stats_.lastDelay; }
    JitterBufferStatistics GetStatistics();

    // Back to the state after creation (tunables and logging kept). Held
    // packets are forgotten, not released: the owner drains them first.
    void Reset();
    void ClearRestartMark();
    bool IsRestartMarked();

private:
    enum class State
    {
        kIdle,
        kWaiting,
        kPlaying
    };

    // One operation's stay in the owner's critical section, left also when an
    // owner callback throws.
    class CriticalSection
    {
    public:
        explicit CriticalSection(cJB_CallBack& owner) : owner_(owner) { owner_.SemTake(); }
        ~CriticalSection() { owner_.SemRelease(); }
        CriticalSection(const CriticalSection&) = delete;
        CriticalSection& operator=(const CriticalSection&) = delete;

    private:
        cJB_CallBack& owner_;
    };

    // A run of samples handed out: a packet, or a gap when handle is kNoHandle.
    struct Part
    {
        int32_t handle = kNoHandle;
        int32_t size = 0;
    };

    cJB(cJB_CallBack& owner, int capacity);

    JitterBufferEntries::Insertion Insert(const JitterBufferEntry& packet, int& index);
    void DropOldestForRoom();
    bool BreaksContinuity(int index) const;
    void Resynchronise(const JitterBufferEntry& entry);
    void TrackTransit(int index);
    void OnNewLowTransit(int index, int32_t transit);
    void MoveTargetDelay(const JitterBufferEntry& entry);
    void SkipAhead(int arrived);
    int ChooseSkipStart(int arrived, uint32_t limit);
    void Discard(int index);
    void Release(int32_t handle, int32_t size);
    void ResetState();

    int TakeFrame(Part& first, Part& second);
    int TakeHalfFrame(Part& part);
    int TakePart(int n, Part& part);
    int TakeSamples(int n, Part& part);
    void FillWhileWaiting(int n, uint32_t due, Part& part);
    int HandOutOldest(Part& part);
    void FillGap(int n, uint32_t due, Part& part);
    int32_t SamplesIn(const Part& part);
    void SplitOff(Part& part, int samples);

    bool Tracing(JitterBufferTrace event) const;
    void Trace(JitterBufferTrace event, uint16_t sequence, uint32_t timestamp, uint32_t value);
    void TraceNow(JitterBufferTrace event, uint16_t sequence, uint32_t timestamp);

    cJB_CallBack& owner_;
    uint8_t instance_;
    JitterBufferEntries entries_;
    JitterBufferTunables tunables_;
    bool restartMark_ = false;
    bool resyncPending_ = true;
    State state_ = State::kIdle;
    uint32_t playoutPoint_ = 0;
    uint32_t lastTimestamp_ = 0;
    uint16_t lastSequence_ = 0;
    uint32_t minTransitTimestamp_ = 0;
    FractionalValue transitFloor_;
    int32_t peakExcess_ = 0;
    int peakSteps_ = 0;
    FractionalValue targetDelay_;
    JitterBufferStatistics stats_;
    Part leftOver_;
    int logEnabled_ = 0;
    uint32_t logMask_ = ~uint32_t{0};
};
