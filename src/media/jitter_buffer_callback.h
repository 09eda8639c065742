// The owner's side of a jitter buffer: the buffer never touches packet
// contents, so it asks its owner about every packet through this interface.
#pragma once

#include <cstdint>

// One trace record of a jitter buffer, 12 bytes in host byte order.
struct JBUFFER_LOG_REC_tag
{
    uint8_t event;
    uint8_t instance;
    uint16_t sequence;
    uint32_t timestamp;
    uint32_t value;
};
static_assert(sizeof(JBUFFER_LOG_REC_tag) == 12, "trace records are 12 bytes");

// Event codes of the trace records; code k is sent only while bit k of the
// buffer's log mask is set.
enum class JitterBufferTrace : uint8_t
{
    kPacketPut = 0,
    kPacketHandedOut = 1,
    kGapFrame = 2,
    kFillFrame = 3,
    kSkipDrop = 4,
    kOverflowDrop = 5,
    kLateDrop = 6,
    kDiscontinuityDrop = 7,
    kContinuityBreak = 8,
    kNewLowTransit = 9,
    kTargetDelay = 10,
    kPeakExcess = 11,
    kNoEntryFree = 12,
    kDuplicateDrop = 13,
};

// Handles are the owner's names for its packets; a packet's size is either a
// byte count (FreePacket, ExtractPacket) or a sample count (FreeSamplePacket,
// SplitSamplePacket).
class cJB_CallBack
{
public:
    virtual ~cJB_CallBack() = default;

    virtual void SemTake() {}
    virtual void SemRelease() {}
    // Stored as each packet's arrival time; the unit is the owner's.
    virtual uint32_t GetTime() = 0;
    virtual void FreePacket(int32_t handle, int32_t bytes) {}
    virtual int32_t GetSamplesNumber(int32_t handle, int32_t bytes) { return 0; }
    // Splits a packet into its first `samples` samples and the rest; 1 on
    // success, 0 when it cannot. The original packet stays the caller's.
    virtual int ExtractPacket(int32_t handle, int32_t bytes, int32_t& firstHandle, int32_t& firstBytes,
                              int32_t& restHandle, int32_t& restBytes, int32_t samples)
    {
        return 0;
    }
    virtual void FreeSamplePacket(int32_t handle, int32_t samples) {}
    virtual int SplitSamplePacket(int32_t handle, int32_t size, int32_t& firstHandle, int32_t& firstSize,
                                  int32_t& restHandle, int32_t& restSize, int32_t samples)
    {
        return 0;
    }
    virtual void Message(int, const char*, ...) {}
    virtual void Log(const JBUFFER_LOG_REC_tag& record) {}
};
