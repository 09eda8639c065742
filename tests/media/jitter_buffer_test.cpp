/*
 * Drives a jitter buffer through a fake owner that makes the packets, holds the clock, logs
 * releases and traces, and can split packets. A test puts packets with a timestamp and sequence
 * number, then pulls frames and compares handles and sizes with what play-out should give.
 * Ownership runs through all of it: a packet that was accepted belongs to the buffer until it is
 * handed out or released, and the fixture's teardown demands that none is left over. With default
 * settings the first packet plays after 320 samples of fill, which is why two empty frames come
 * first so often.
 */
#include "media/jitter_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_jitter_owner.h"

namespace {

using Release = FakeJitterOwner::Release;
using Tunables = JitterBufferTunables;

// One GetFrame result as a value. A packet that fills the frame is reported in both halves with
// the same handle and its full size, two packets have their own handles, and 0 marks a half
// without a packet.
struct Frame
{
    int result;
    int32_t handle1;
    int32_t handle2;
    int32_t size1;
    int32_t size2;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& frame)
{
    return out << "{result " << frame.result << ", handles " << frame.handle1 << "/" << frame.handle2 << ", sizes "
               << frame.size1 << "/" << frame.size2 << "}";
}

constexpr Frame kNothing{0, 0, 0, 0, 0};

Frame Whole(int32_t handle, int32_t size = 160)
{
    return {0, handle, handle, size, size};
}

class JitterBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { buffer = cJB::Create(owner, 20); }

    // Every packet ever made must end up released by the buffer or disposed
    // of by the test, each exactly once.
    void TearDown() override
    {
        // The buffer must go first, since destroying it releases the packets it still holds. The
        // counters then show that the owner's critical section was left as often as it was taken.
        buffer.reset();
        EXPECT_TRUE(owner.packets.empty()) << owner.packets.size() << " packets lost";
        EXPECT_EQ(owner.depth, 0);
        EXPECT_EQ(owner.takes, owner.releasesOfSection);
    }

    int32_t Put(uint32_t timestamp, uint16_t sequence, int32_t bytes = 160)
    {
        const int32_t handle = owner.NewPacket(bytes);
        // A negative size is a count of bytes, a positive one a count of samples. The result is 0
        // even when the buffer drops the packet at once, so tests learn of drops from the owner's
        // release log or the statistics.
        EXPECT_EQ(buffer->PutPacket(handle, timestamp, sequence, -bytes), 0);
        return handle;
    }

    Frame GetFrame()
    {
        Frame frame{};
        frame.result = buffer->GetFrame(frame.handle1, frame.handle2, frame.size1, frame.size2);
        // Packets handed out belong to the test, so they are disposed of here and the returned
        // handles serve just for comparing. A whole packet appears under both handles, hence the
        // check that keeps it from being disposed of twice.
        owner.Dispose(frame.handle1);
        if (frame.handle2 != frame.handle1)
            owner.Dispose(frame.handle2);
        return frame;
    }

    // Fill frames handed out before the first packet.
    int FillsBefore(int32_t handle)
    {
        // The bound of 100 turns a packet that never comes into a failure instead of an endless
        // loop. Only handle1 is matched, so a packet that starts in the second half of a frame is
        // not found, and the sizes of the packet's own frame go unchecked.
        for (int fills = 0; fills < 100; ++fills)
        {
            const Frame frame = GetFrame();
            if (frame.handle1 == handle)
                return fills;
            EXPECT_EQ(frame, kNothing);
        }
        ADD_FAILURE() << "packet " << handle << " never played";
        return -1;
    }

    // Declared before the buffer so that it is destroyed after it: the buffer releases packets
    // through its owner.
    FakeJitterOwner owner;
    std::unique_ptr<cJB> buffer;
};

TEST_F(JitterBufferTest, FirstPacketPlaysAfterTheResyncDelay)
{
    const int32_t packet = Put(1000, 1);
    EXPECT_EQ(GetFrame(), kNothing);
    EXPECT_EQ(GetFrame(), kNothing);
    EXPECT_EQ(GetFrame(), Whole(packet));
    EXPECT_EQ(GetFrame(), kNothing);

    const JitterBufferStatistics stats = buffer->GetStatistics();
    EXPECT_EQ(stats.packetsPut, 1);
    // The two empty frames before the packet count as waiting, the one after it as idle, because
    // nothing is held any more.
    EXPECT_EQ(stats.waitingFrames, 2);
    EXPECT_EQ(stats.packetsPlayed, 1);
    EXPECT_EQ(stats.idleFrames, 1);
}

TEST_F(JitterBufferTest, DuplicatesAreReleasedAndPlayedOnce)
{
    const int32_t first = Put(1000, 1);
    const int32_t second = Put(1160, 2);
    const int32_t third = Put(1320, 3);
    // Copies of the middle, the newest and the oldest packet, so that a duplicate must be
    // recognised wherever in the order it falls.
    const std::pair<uint32_t, uint16_t> duplicates[] = {{1160, 2}, {1320, 3}, {1000, 1}};
    for (const auto& [timestamp, sequence] : duplicates)
    {
        const int32_t duplicate = owner.NewPacket(160);
        EXPECT_EQ(buffer->PutPacket(duplicate, timestamp, sequence, -160), 0);
        // The last field of Release tells whether the size was given in samples; here it was given
        // in bytes.
        EXPECT_EQ(owner.released.back(), (Release{duplicate, 160, false}));
    }
    EXPECT_EQ(FillsBefore(first), 2);
    EXPECT_EQ(GetFrame(), Whole(second));
    EXPECT_EQ(GetFrame(), Whole(third));
    EXPECT_EQ(GetFrame(), kNothing);
}

TEST_F(JitterBufferTest, FullBufferDropsTheOldestAndMovesThePlayoutPoint)
{
    std::vector<int32_t> handles;
    // Timestamps run from 1000 to 4200, one packet more than the pool of 20 holds, so the last put
    // pushes out the packet at 1000.
    for (uint16_t i = 0; i < 21; ++i)
        handles.push_back(Put(1000 + 160 * i, i + 1));

    EXPECT_EQ(owner.released, (std::vector<Release>{{handles[0], 160, false}}));
    EXPECT_EQ(buffer->GetStatistics().overflows, 1);
    // No fill frames: play-out jumped to the second packet.
    for (int i = 1; i < 21; ++i)
        EXPECT_EQ(GetFrame(), Whole(handles[i])) << i;
}

TEST_F(JitterBufferTest, ABufferOfOneEntryKeepsOnlyTheNewestPacket)
{
    buffer = cJB::Create(owner, 1);
    Put(1000, 1);
    const int32_t second = Put(1160, 2);
    EXPECT_EQ(buffer->GetStatistics().overflows, 1);
    // Three fills are 480 samples: the start delay of 320 counted from the first packet, plus the
    // 160 by which the second is later. Unlike in the larger full buffer above, play-out does not
    // jump to the packet that remains.
    EXPECT_EQ(FillsBefore(second), 3);
}

TEST_F(JitterBufferTest, CreateRefusesAnEmptyPool)
{
    EXPECT_EQ(cJB::Create(owner, 0), nullptr);
    EXPECT_EQ(cJB::Create(owner, -3), nullptr);
}

// Jumps are relative to a held packet with timestamp 100000 and sequence 1000. expectedDrops is 0
// or 1 and also decides whether the candidate must have been released.
struct ContinuityCase
{
    const char* name;
    int32_t timestampJump;
    int sequenceJump;
    int expectedDrops;
};

// gtest finds this by argument lookup and prints the name instead of the raw bytes of the struct.
void PrintTo(const ContinuityCase& c, std::ostream* out)
{
    *out << c.name;
}

class JitterBufferContinuityTest : public JitterBufferTest, public ::testing::WithParamInterface<ContinuityCase>
{};

TEST_P(JitterBufferContinuityTest, DropsPacketsThatJumpTooFarFromTheirNeighbour)
{
    const ContinuityCase& c = GetParam();
    Put(100000, 1000);
    const int32_t candidate = owner.NewPacket(160);
    EXPECT_EQ(
        buffer->PutPacket(candidate, 100000 + c.timestampJump, static_cast<uint16_t>(1000 + c.sequenceJump), -160), 0);
    EXPECT_EQ(buffer->GetStatistics().discontinuityDrops, c.expectedDrops);
    // The emptiness check comes first because back() on an empty vector is undefined, and a
    // candidate that was kept leaves the log empty.
    const bool released = !owner.released.empty() && owner.released.back().handle == candidate;
    EXPECT_EQ(released, c.expectedDrops == 1);
}

// A jump of exactly 3200 samples or 20 sequence numbers passes, 3201 or 21 does not, and jumps
// backwards are caught as well. Each case keeps the other value small so that just one limit is at
// stake. The names become parts of test names, so gtest needs them free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Jumps, JitterBufferContinuityTest,
                         ::testing::Values(ContinuityCase{"TimestampAtLimit", 3200, 1, 0},
                                           ContinuityCase{"TimestampPastLimit", 3201, 1, 1},
                                           ContinuityCase{"TimestampBackPastLimit", -3201, -1, 1},
                                           ContinuityCase{"SequenceAtLimit", 160, 20, 0},
                                           ContinuityCase{"SequencePastLimit", 160, 21, 1},
                                           ContinuityCase{"SequenceBackPastLimit", 160, -21, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lone packet that jumps resynchronises: it plays after the resync delay
// instead of after waiting through the whole jump.
TEST_F(JitterBufferTest, AJumpOnAnEmptyBufferResynchronises)
{
    struct Case
    {
        int32_t jump;
        int expectedFills;
    };
    // After the first packet play-out stands at 1160. A jump of 3200 puts the next at 4200, and
    // 4200 - 1160 = 3040 is 19 frames of waiting. One sample more passes the limit, so the usual
    // two frames of start delay apply instead.
    for (const Case c : {Case{3201, 2}, Case{3200, 19}})
    {
        buffer = cJB::Create(owner, 20);
        const int32_t first = Put(1000, 1);
        EXPECT_EQ(FillsBefore(first), 2);
        const int32_t second = Put(1000 + c.jump, 2);
        EXPECT_EQ(FillsBefore(second), c.expectedFills) << "jump " << c.jump;
        EXPECT_EQ(buffer->GetStatistics().discontinuityDrops, 0);
    }
}

TEST_F(JitterBufferTest, OutOfOrderPacketsStayUnlessAlreadyLate)
{
    const int32_t first = Put(1000, 1);
    const int32_t third = Put(1320, 3);
    EXPECT_EQ(FillsBefore(first), 2);

    // Play-out has just reached 1160, so this packet is due now and still in time, while the one
    // at 840 lies behind that point and is released at once.
    const int32_t second = Put(1160, 2);
    const int32_t late = owner.NewPacket(160);
    EXPECT_EQ(buffer->PutPacket(late, 840, 0, -160), 0);
    EXPECT_EQ(owner.released, (std::vector<Release>{{late, 160, false}}));

    EXPECT_EQ(GetFrame(), Whole(second));
    EXPECT_EQ(GetFrame(), Whole(third));
    const JitterBufferStatistics stats = buffer->GetStatistics();
    // The late packet counts here as well as in lateDrops.
    EXPECT_EQ(stats.outOfOrder, 2);
    EXPECT_EQ(stats.lateDrops, 1);
}

TEST_F(JitterBufferTest, HalfAFrameAwayGivesAHalfGapThenThePacket)
{
    const int32_t first = Put(1000, 1);
    const int32_t half = Put(1240, 2, 80);
    EXPECT_EQ(FillsBefore(first), 2);
    // The first packet ends at 1160 and the next starts at 1240, so the first 80 samples are a
    // gap, reported as handle 0 and size 0, and the packet fills the second half.
    EXPECT_EQ(GetFrame(), (Frame{0, 0, half, 0, 80}));
}

TEST_F(JitterBufferTest, TwoHalfPacketsMakeOneFrame)
{
    const int32_t first = Put(1000, 1, 80);
    const int32_t second = Put(1080, 2, 80);
    EXPECT_EQ(GetFrame(), kNothing);
    EXPECT_EQ(GetFrame(), kNothing);
    EXPECT_EQ(GetFrame(), (Frame{0, first, second, 80, 80}));
}

TEST_F(JitterBufferTest, LongPacketIsSplitAcrossFrames)
{
    const int32_t packet = Put(1000, 1, 320);
    GetFrame();
    GetFrame();
    const Frame head = GetFrame();
    // Splitting makes new packets, so the original is released and neither part carries its
    // handle. The rest stays in the buffer for the next frame.
    EXPECT_EQ(owner.released, (std::vector<Release>{{packet, 320, false}}));
    EXPECT_NE(head.handle1, packet);
    EXPECT_EQ(head, Whole(head.handle1, 160));
    const Frame rest = GetFrame();
    EXPECT_EQ(rest, Whole(rest.handle1, 160));
    EXPECT_NE(rest.handle1, head.handle1);
    EXPECT_EQ(GetFrame(), kNothing);
}

TEST_F(JitterBufferTest, LongPacketThatCannotBeSplitIsHandedOutWhole)
{
    owner.canSplit = false;
    const int32_t packet = Put(1000, 1, 320);
    EXPECT_EQ(FillsBefore(packet), 2);
    EXPECT_TRUE(owner.released.empty());
    EXPECT_EQ(GetFrame(), kNothing);
}

TEST_F(JitterBufferTest, HalfFramesSplitAFullFramePacket)
{
    const int32_t packet = owner.NewPacket(160);
    ASSERT_EQ(buffer->PutPacket(packet, 1000, 1, 160), 0); // a size in samples
    int32_t handle = 0;
    int32_t size = 0;
    // Four half frames of 80 samples make up the start delay of 320.
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(buffer->GetHalfFrame(handle, size), 0);
        EXPECT_EQ(handle, 0);
    }
    ASSERT_EQ(buffer->GetHalfFrame(handle, size), 0);
    EXPECT_EQ(size, 80);
    owner.Dispose(handle);
    // The packet is longer than the request and is split, so the original goes back with the size
    // and unit it was put with.
    EXPECT_EQ(owner.released, (std::vector<Release>{{packet, 160, true}}));
    ASSERT_EQ(buffer->GetHalfFrame(handle, size), 0);
    EXPECT_EQ(size, 80);
    owner.Dispose(handle);
}

TEST_F(JitterBufferTest, PacketsOfTheWrongLengthAreReleasedAsUnusable)
{
    struct Case
    {
        const char* name;
        int32_t bytes;
        int32_t samplesReported; // below 0: one per byte
        bool halfFrame;
    };
    const Case cases[] = {
        {"ShortForAFrame", 120, -1, false},
        {"ShortForAHalf", 60, -1, true},
        {"NoSamples", 160, 0, false},
        {"EmptySize", 0, -1, false},
    };
    for (const Case& c : cases)
    {
        buffer = cJB::Create(owner, 20);
        owner.released.clear();
        owner.samplesPerPacket = c.samplesReported;
        const int32_t packet = owner.NewPacket(c.bytes);
        ASSERT_EQ(buffer->PutPacket(packet, 1000, 1, -c.bytes), 0);
        // Odd starting values, so that the zeros expected below show that the call wrote both
        // outputs.
        int32_t handle = -7;
        int32_t size = -7;
        int result = 0;
        // Stops at the first error or release. The fills before the packet return 0, and ten calls
        // are enough even in half frames, where the start delay takes four.
        for (int i = 0; i < 10 && result == 0 && owner.released.empty(); ++i)
        {
            if (c.halfFrame)
            {
                result = buffer->GetHalfFrame(handle, size);
            }
            else
            {
                int32_t handle2 = 0;
                int32_t size2 = 0;
                result = buffer->GetFrame(handle, handle2, size, size2);
            }
        }
        EXPECT_EQ(result, JB_UNUSABLE) << c.name;
        // The packet has already gone back to the owner, so a handle left in the output would lead
        // the caller to dispose of it a second time.
        EXPECT_EQ(handle, 0) << c.name;
        EXPECT_EQ(size, 0) << c.name;
        EXPECT_EQ(owner.released, (std::vector<Release>{{packet, c.bytes, false}})) << c.name;
    }
}

// The packet due next is missing while playing: the gap's length depends on
// how far away the next held packet is.
TEST_F(JitterBufferTest, GapsFollowTheDistanceToTheNextPacket)
{
    struct Case
    {
        int32_t distance;
        int32_t expectedGap;
        int expectedResyncs;
    };
    // Gaps come in steps of 80 samples, rounded up: distance 40 gives 80 and 120 gives 160. Such a
    // gap runs past the packet's timestamp, yet the packet still plays whole right after it, which
    // is counted as a resync. With 80 and 160 the gap ends exactly at the packet.
    for (const Case c : {Case{160, 160, 0}, Case{80, 80, 0}, Case{40, 80, 1}, Case{120, 160, 1}})
    {
        buffer = cJB::Create(owner, 20);
        const int32_t first = Put(1000, 1);
        // The first packet covers 1000 to 1160, so distance is the length of the hole between its
        // end and this one.
        const int32_t next = Put(1160 + c.distance, 2);
        int32_t handle = 0;
        int32_t size = 0;
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(buffer->GetSamples(handle, size, 160), 0);
        ASSERT_EQ(buffer->GetSamples(handle, size, 160), 0);
        EXPECT_EQ(handle, first);
        owner.Dispose(handle);

        ASSERT_EQ(buffer->GetSamples(handle, size, 160), 0);
        EXPECT_EQ(handle, 0) << "distance " << c.distance;
        EXPECT_EQ(size, c.expectedGap) << "distance " << c.distance;
        ASSERT_EQ(buffer->GetSamples(handle, size, 160), 0);
        EXPECT_EQ(handle, next) << "distance " << c.distance;
        EXPECT_EQ(size, 160);
        owner.Dispose(handle);

        const JitterBufferStatistics stats = buffer->GetStatistics();
        EXPECT_EQ(stats.gapFrames, 1);
        EXPECT_EQ(stats.gapResyncs, c.expectedResyncs) << "distance " << c.distance;
    }
}

TEST_F(JitterBufferTest, GetSamplesRefusesAnEmptyRequest)
{
    int32_t handle = 5;
    int32_t size = 5;
    EXPECT_EQ(buffer->GetSamples(handle, size, 0), JB_BAD_VALUE);
    EXPECT_EQ(handle, 0);
    // A refused request clears the handle but does not count as a frame.
    EXPECT_EQ(buffer->GetStatistics().idleFrames, 0);
}

TEST_F(JitterBufferTest, RawFormsReportNoPacketAsMinusOne)
{
    const int32_t packet = Put(1000, 1);
    int32_t handle1 = 0;
    int32_t handle2 = 0;
    // A frame, a half frame and 80 samples use up the 320 of start delay between them, so all the
    // forms must advance the same play-out point for the last request to get the packet.
    EXPECT_EQ(buffer->GetFrameRaw(handle1, handle2), 0);
    EXPECT_EQ(handle1, cJB::kNoHandle);
    EXPECT_EQ(buffer->GetHalfFrameRaw(handle1), 0);
    EXPECT_EQ(handle1, cJB::kNoHandle);
    int32_t size = 0;
    EXPECT_EQ(buffer->GetSamplesRaw(handle1, size, 80), 0);
    EXPECT_EQ(handle1, cJB::kNoHandle);
    EXPECT_EQ(size, 80);
    EXPECT_EQ(buffer->GetSamplesRaw(handle1, size, 160), 0);
    EXPECT_EQ(handle1, packet);
    EXPECT_EQ(size, -160); // a byte count, as kept
    owner.Dispose(handle1);
}

// Packets arrive with a constant transit while play-out has fallen behind:
// once the newest is further ahead than the target delay (about 320 here)
// plus its slack, the packets before the newest minus the target delay are
// dropped and play-out goes on from the entry nearest that point.
class JitterBufferSkipTest : public JitterBufferTest
{
protected:
    // Plays the first of two packets, then puts the later ones; the handles
    // of all of them in timestamp order.
    std::vector<int32_t> FallBehind(const std::vector<uint32_t>& later)
    {
        std::vector<int32_t> handles;
        handles.push_back(PutOnTime(1000, 1));
        handles.push_back(PutOnTime(1160, 2));
        EXPECT_EQ(FillsBefore(handles[0]), 2);
        // No frame is pulled once the first packet has played, so play-out stays at 1160 while the
        // later packets pile up.
        uint16_t sequence = 3;
        for (const uint32_t timestamp : later)
            handles.push_back(PutOnTime(timestamp, sequence++));
        return handles;
    }

    int32_t PutOnTime(uint32_t timestamp, uint16_t sequence)
    {
        // Each packet arrives 5000 after its timestamp, so there is no jitter that could raise the
        // target delay.
        owner.now = timestamp + 5000;
        return Put(timestamp, sequence);
    }
};

TEST_F(JitterBufferSkipTest, SkipsToTheFirstPacketPastTheLimitWhenItIsNearer)
{
    const std::vector<int32_t> handles = FallBehind({1320, 1480, 1640, 1800, 1960});
    // Limit 1960 - 325 = 1635: 1640 is nearer than 1480.
    EXPECT_EQ(owner.released,
              (std::vector<Release>{{handles[1], 160, false}, {handles[2], 160, false}, {handles[3], 160, false}}));
    // Measured from where play-out stood before the skip: 1960 - 1160 = 800.
    EXPECT_EQ(buffer->GetDelay(), 800);
    EXPECT_EQ(buffer->GetStatistics().skipCount, 3);
    EXPECT_EQ(GetFrame(), Whole(handles[4]));
}

TEST_F(JitterBufferSkipTest, SkipsToTheOlderNeighbourWhenItIsNearer)
{
    // With no slack, having 490 samples ahead against a target of 327 is enough to skip.
    ASSERT_EQ(buffer->SetParam(Tunables::kSkipSlack, 0), 0);
    const std::vector<int32_t> handles = FallBehind({1320, 1490, 1650});
    // Limit 1650 - 327 = 1323: 1320 is nearer than 1490.
    EXPECT_EQ(owner.released, (std::vector<Release>{{handles[1], 160, false}}));
    EXPECT_EQ(buffer->GetDelay(), 490);
    EXPECT_EQ(buffer->GetStatistics().skipCount, 1);
    EXPECT_EQ(GetFrame(), Whole(handles[2]));
}

TEST_F(JitterBufferSkipTest, SkippingCanBeDisabled)
{
    ASSERT_EQ(buffer->SetParam(Tunables::kSkipDisabled, 1), 0);
    const std::vector<int32_t> handles = FallBehind({1320, 1480, 1640, 1800, 1960});
    EXPECT_TRUE(owner.released.empty());
    EXPECT_EQ(GetFrame(), Whole(handles[1]));
}

TEST_F(JitterBufferTest, TargetDelayFollowsThePeakTransitBetweenLows)
{
    buffer->SetLogEnable(1);
    // An event's number is its bit in the mask. With just these two let through, a record that is
    // not a target delay must be a peak.
    buffer->SetLogMask(1u << static_cast<int>(JitterBufferTrace::kTargetDelay) |
                       1u << static_cast<int>(JitterBufferTrace::kPeakExcess));
    // The lowest transit is 5000, and the peak since the last low is reported as excess over it
    // when a low returns: 5500 gives 500, 5300 gives 300, and the last two lows have nothing
    // between them, giving 0.
    const int32_t transits[] = {5000, 5500, 5000, 5300, 5000, 5000};
    for (uint16_t i = 0; i < 6; ++i)
    {
        owner.now = 1000 + 160 * i + transits[i];
        Put(1000 + 160 * i, i + 1);
    }
    std::vector<uint32_t> targets;
    std::vector<uint32_t> peaks;
    for (const auto& record : owner.traces)
    {
        (record.event == static_cast<uint8_t>(JitterBufferTrace::kTargetDelay) ? targets : peaks)
            .push_back(record.value);
    }
    // Above the target: large step; within the margin: small step; else decay.
    EXPECT_EQ(peaks, (std::vector<uint32_t>{500, 300, 0}));
    // The small step of 8 takes 480 to 488. The decay after it is less than one sample and so does
    // not show in the traced whole number.
    EXPECT_EQ(targets, (std::vector<uint32_t>{480, 488, 488}));
}

TEST_F(JitterBufferTest, TracesGoToTheOwnerWhenEnabledAndMasked)
{
    const auto event = [](JitterBufferTrace trace) { return static_cast<uint8_t>(trace); };
    struct Case
    {
        int enabled;
        uint32_t mask;
        std::vector<uint8_t> expected;
    };
    // The second case shows the full sequence for one packet. The third clears bit 3, and the fill
    // frames vanish while the rest stays.
    const Case cases[] = {
        {0, ~0u, {}},
        {1,
         ~0u,
         {event(JitterBufferTrace::kPacketPut), event(JitterBufferTrace::kFillFrame),
          event(JitterBufferTrace::kFillFrame), event(JitterBufferTrace::kPacketHandedOut)}},
        {1, ~(1u << 3), {event(JitterBufferTrace::kPacketPut), event(JitterBufferTrace::kPacketHandedOut)}},
    };
    for (const Case& c : cases)
    {
        buffer = cJB::Create(owner, 20);
        buffer->SetLogEnable(c.enabled);
        buffer->SetLogMask(c.mask);
        owner.traces.clear();
        owner.now = 77;
        const int32_t packet = Put(1000, 9);
        FillsBefore(packet);
        EXPECT_EQ(owner.TraceEvents(), c.expected) << "mask " << c.mask;
    }
    const JBUFFER_LOG_REC_tag put = owner.traces.front();
    EXPECT_EQ(put.sequence, 9);
    EXPECT_EQ(put.timestamp, 1000u);
    EXPECT_EQ(put.value, 77u);
    const JBUFFER_LOG_REC_tag handedOut = owner.traces.back();
    EXPECT_EQ(handedOut.sequence, 9);
    EXPECT_EQ(handedOut.instance, put.instance);

    std::unique_ptr<cJB> next = cJB::Create(owner, 2);
    next->SetLogEnable(1);
    owner.traces.clear();
    next->PutPacket(owner.NewPacket(160), 5, 5, -160);
    // Instances are numbered in order of creation in one byte, so 255 is followed by 0. Creating
    // another buffer between the two would break this check.
    EXPECT_EQ(owner.traces.front().instance, static_cast<uint8_t>(put.instance + 1));
}

TEST_F(JitterBufferTest, PacketsWithoutAUsableHandleAreRefused)
{
    for (const int32_t handle : {0, -1, -100})
    {
        EXPECT_EQ(buffer->PutPacket(handle, 1000, 1, -160), JB_UNUSABLE) << handle;
    }
    EXPECT_EQ(buffer->GetStatistics().packetsPut, 0);
    // A refused packet stays with the caller: it is neither counted nor released.
    EXPECT_TRUE(owner.released.empty());
    const int32_t packet = Put(5000, 7);
    EXPECT_EQ(FillsBefore(packet), 2);
}

TEST_F(JitterBufferTest, RtpPacketsAreReadFromTheirHeader)
{
    owner.samplesPerPacket = 160;
    // The 12-byte header holds the sequence number in bytes 2 and 3 and the timestamp in bytes 4
    // to 7, high byte first. The other 160 bytes are payload, matching the sample count given to
    // the owner above.
    const uint8_t rtp[172] = {0x80, 0x00, 0x12, 0x34, 0x00, 0x01, 0x02, 0x03};
    const int32_t packet = owner.NewPacket(sizeof rtp);
    buffer->SetLogEnable(1);
    ASSERT_EQ(buffer->PutRtpPacket(packet, rtp, sizeof rtp), 0);
    ASSERT_FALSE(owner.traces.empty());
    EXPECT_EQ(owner.traces.front().sequence, 0x1234);
    EXPECT_EQ(owner.traces.front().timestamp, 0x00010203u);
    EXPECT_EQ(FillsBefore(packet), 2);

    // Seven bytes end before the timestamp does.
    EXPECT_EQ(buffer->PutRtpPacket(5, rtp, 7), JB_UNUSABLE);
    EXPECT_EQ(buffer->PutRtpPacket(5, nullptr, 172), JB_UNUSABLE);
    EXPECT_EQ(buffer->GetStatistics().packetsPut, 1);
}

TEST_F(JitterBufferTest, SetParamChecksIndexAndRange)
{
    struct Case
    {
        int index;
        int32_t value;
        int expected;
    };
    // Indexes 0 to 15 exist. Parameter 4 accepts 8 to 524287, tried at both ends and one step
    // beyond each.
    const Case cases[] = {
        {4, 7, JB_BAD_VALUE},      {16, 0, JB_BAD_INDEX}, {-1, 0, JB_BAD_INDEX}, {12, -1, JB_BAD_VALUE},
        {4, 524288, JB_BAD_VALUE}, {11, 7, JB_BAD_VALUE}, {11, 480, JB_OK},      {4, 8, JB_OK},
        {4, 524287, JB_OK},        {0, 0, JB_OK},         {15, 1, JB_OK},        {3, 2147483647, JB_OK},
    };
    for (const Case& c : cases)
    {
        buffer->SetDefaultParams();
        const int32_t before = buffer->GetParam(c.index);
        EXPECT_EQ(buffer->SetParam(c.index, c.value), c.expected) << c.index << " = " << c.value;
        const int32_t after = buffer->GetParam(c.index);
        // A refused value must leave the old one in place. For an index out of range both reads
        // return the same error code, so the comparison still holds.
        EXPECT_EQ(after, c.expected == JB_OK ? c.value : before) << c.index << " = " << c.value;
    }
    EXPECT_EQ(buffer->GetParam(16), JB_BAD_INDEX);
}

TEST(JitterBufferTunablesTest, RatesAreDerivedFromTheirDivisor)
{
    JitterBufferTunables tunables;
    EXPECT_EQ(tunables.floorDriftRate(), 2185u);
    EXPECT_EQ(tunables.delayDecayRate(), 2185u);
    ASSERT_EQ(tunables.Set(Tunables::kDelayDecay, 480), JB_OK);
    // These rates equal 524288 divided by the parameter, rounded: 524288 / 480 = 1092.3 gives
    // 1092, and 524288 / 8 gives 65536, which no longer fits in 16 bits.
    EXPECT_EQ(tunables.delayDecayRate(), 1092u);
    EXPECT_EQ(tunables.floorDriftRate(), 2185u);
    EXPECT_EQ(JitterBufferTunables::RateOf(8), 65536u); // one unit per unit, not wrapped to 0
    EXPECT_EQ(JitterBufferTunables::RateOf(524287), 1u);
}

TEST(FractionalValueTest, RatesMoveTheValueThroughItsFraction)
{
    FractionalValue value{320, 0xFFFF};
    value.SubtractRate(160, 2185); // 20 x 2185 = 43700 of 65536
    EXPECT_EQ(value.whole, 320);
    EXPECT_EQ(value.fraction, 0xFFFF - 43700);
    value.SubtractRate(160, 2185);
    // The fraction was down to 21835, less than the 43700 to take off, so one is borrowed from the
    // whole part and 21835 + 65536 - 43700 = 43671 remains.
    EXPECT_EQ(value.whole, 319);
    value.AddRate(-160, 65536); // a negative advance moves it down
    EXPECT_EQ(value.whole, 299);
    // An eighth of this advance is 268435455, and multiplying that by 65536 needs 64 bits.
    value.AddRate(2147483647, 65536); // large advances do not overflow
    EXPECT_EQ(value.whole, 299 + (2147483647 >> 3));
}

TEST_F(JitterBufferTest, SetParamsIsAllOrNothing)
{
    JitterBufferTunables::Values values = Tunables::kDefaults;
    values[1] = 640;
    // The bad value sits after the changed one, so storing values one by one while checking them
    // would leave the 640 behind.
    values[5] = -1;
    EXPECT_EQ(buffer->SetParams(values), JB_BAD_VALUE);
    JitterBufferTunables::Values now{};
    buffer->GetParams(now);
    EXPECT_EQ(now, Tunables::kDefaults);

    values[5] = 2400;
    EXPECT_EQ(buffer->SetParams(values), JB_OK);
    buffer->GetParams(now);
    EXPECT_EQ(now, values);
    buffer->SetDefaultParams();
    buffer->GetParams(now);
    EXPECT_EQ(now, Tunables::kDefaults);
}

TEST_F(JitterBufferTest, ResyncDelayIsATunable)
{
    ASSERT_EQ(buffer->SetParam(Tunables::kResyncDelay, 640), 0);
    const int32_t packet = Put(1000, 1);
    EXPECT_EQ(FillsBefore(packet), 4);
}

TEST_F(JitterBufferTest, ResetForgetsHeldPacketsAndMarksTheRestart)
{
    Put(1000, 1);
    const int32_t held = Put(1160, 2);
    EXPECT_EQ(FillsBefore(1), 2);
    buffer->Reset();
    EXPECT_TRUE(buffer->IsRestartMarked());
    EXPECT_EQ(buffer->GetStatistics().packetsPut, 0);
    owner.Dispose(held); // still the owner's: the buffer does not release it

    // Next to the packet at 1160 this one would be dropped as a discontinuity. After Reset there
    // is nothing to compare it with, so it gets the normal start delay.
    const int32_t next = Put(90000, 50);
    EXPECT_EQ(FillsBefore(next), 2);
    EXPECT_TRUE(owner.released.empty());
    buffer->ClearRestartMark();
    EXPECT_FALSE(buffer->IsRestartMarked());
}

TEST_F(JitterBufferTest, DestroyReleasesHeldPacketsOldestFirstThenTheLeftOver)
{
    Put(1000, 1);
    const int32_t longPacket = Put(1160, 2, 320);
    const int32_t samplePacket = owner.NewPacket(160);
    ASSERT_EQ(buffer->PutPacket(samplePacket, 1480, 3, 160), 0);
    const int32_t last = Put(1640, 4);
    EXPECT_EQ(FillsBefore(1), 2);
    const Frame head = GetFrame();
    // Pulling the head split the long packet and logged the release of the original. Clearing the
    // log leaves just what the destructor does.
    owner.released.clear();

    buffer.reset();
    ASSERT_EQ(owner.released.size(), 3u);
    EXPECT_EQ(owner.released[0], (Release{samplePacket, 160, true}));
    EXPECT_EQ(owner.released[1], (Release{last, 160, false}));
    // The unplayed half of the split packet comes last although its audio, from 1320 on, is the
    // earliest.
    EXPECT_NE(owner.released[2].handle, longPacket);
    EXPECT_NE(owner.released[2].handle, head.handle1);
    EXPECT_EQ(owner.released[2].size, 160);
}

TEST_F(JitterBufferTest, OwnerCriticalSectionIsLeftWhenTheOwnerThrows)
{
    const int32_t packet = Put(1000, 1);
    GetFrame();
    GetFrame();
    owner.throwOnSamples = true;
    int32_t handle1 = 0;
    int32_t handle2 = 0;
    int32_t size1 = 0;
    int32_t size2 = 0;
    EXPECT_THROW(buffer->GetFrame(handle1, handle2, size1, size2), std::runtime_error);
    // The section must be left while the exception unwinds. The packet is still held, so the same
    // frame can be asked for again below.
    EXPECT_EQ(owner.depth, 0);
    owner.throwOnSamples = false;
    EXPECT_EQ(GetFrame(), Whole(packet));
}

} // namespace
