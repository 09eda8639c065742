/*
 * Checks Poll_Handle_Set, which waits on descriptors with poll() and can be woken through a pipe
 * of its own. A test adds descriptors with a mask of interest, calls wait() and then walks the
 * ready entries with curr() and next(). wait() returns the number of ready descriptors, 0 when a
 * signal alone woke it, or -ETIMEDOUT. Socket_Pair supplies descriptors whose readiness the tests
 * control. The last tests change the set from a second thread while the first one waits.
 */
#include "net/poll_handle_set.h"

#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/wait_until.h"

namespace {

const unsigned long IN = IO_Handle_Set::IO_INPUT;
const unsigned long OUT = IO_Handle_Set::IO_OUTPUT;
const unsigned long ERR = IO_Handle_Set::IO_ERROR;

// A connected pair of local stream sockets: both ends start writable and
// not readable.
struct Socket_Pair
{
    Socket_Pair() { EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends)); }
    Socket_Pair(const Socket_Pair&) = delete;
    Socket_Pair& operator=(const Socket_Pair&) = delete;
    ~Socket_Pair()
    {
        for (int end : ends)
            if (end >= 0)
                close(end);
    }
    // Makes ends[0] readable.
    void make_readable() { ASSERT_EQ(1, write(ends[1], "x", 1)); }
    void hang_up_far_end()
    {
        close(ends[1]);
        // The destructor skips -1, so a number that may since belong to another descriptor is not
        // closed again.
        ends[1] = -1;
    }

    int ends[2] = {-1, -1};
};

TEST(Poll_Handle_Set_Test, CapacityHoldsThePipeAndTheExpectedCountThenGrowsInDoublingSteps)
{
    Poll_Handle_Set set(100);
    // The wake-up pipe takes one entry, so a new set has size 1 and room for 1 + 100.
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(set.capacity(), 101u);
    // These numbers need not be open descriptors, because this test does not wait on the set.
    for (int i = 0; i < 100; ++i)
        set.add(1000 + i, IN);
    EXPECT_EQ(set.capacity(), 101u);
    set.add(2000, IN);
    // The 102nd entry no longer fits in 101, and the first step adds 16. The 118th entry below
    // brings a step of 32, giving 149.
    EXPECT_EQ(set.capacity(), 117u);
    // Adding a number that is already present still makes a new entry; otherwise this loop would
    // not end.
    while (set.size() < 118)
        set.add(3000, IN);
    EXPECT_EQ(set.capacity(), 149u);
}

TEST(Poll_Handle_Set_Test, SignalAloneWakesTheWaitWithNothingReady)
{
    std::unique_ptr<IO_Handle_Set> set = create_poll_handle_set(4);
    EXPECT_EQ(set->signal(), 1);
    EXPECT_EQ(set->signal(), 1);
    // The result 0 means woken without a ready descriptor, which callers must keep apart from a
    // time-out.
    EXPECT_EQ(set->wait(2000), 0);
    EXPECT_EQ(set->curr(), -1);
    EXPECT_EQ(set->curr_io_mask(), 0u);
    // Both signals were answered by one wait.
    EXPECT_EQ(set->wait(0), -ETIMEDOUT);
}

TEST(Poll_Handle_Set_Test, WaitWithNothingReadyTimesOut)
{
    Poll_Handle_Set set(4);
    Socket_Pair pair;
    set.add(pair.ends[0], IN);
    EXPECT_EQ(set.wait(0), -ETIMEDOUT);
    EXPECT_EQ(set.curr(), -1);
    EXPECT_FALSE(set.next());
}

TEST(Poll_Handle_Set_Test, ReadyDescriptorWithPendingSignalCountsOnlyTheDescriptor)
{
    Poll_Handle_Set set(4);
    Socket_Pair pair;
    set.add(pair.ends[0], IN);
    pair.make_readable();
    set.signal();
    // The pipe is readable as well, but it is left out of the count and of the iteration.
    EXPECT_EQ(set.wait(2000), 1);
    EXPECT_EQ(set.curr(), pair.ends[0]);
    EXPECT_EQ(set.curr_io_mask(), IN);
    EXPECT_EQ(set.curr_io_watch_mask(), IN);
    EXPECT_EQ(set.io_mask(pair.ends[0]), IN);
    EXPECT_FALSE(set.next());
    EXPECT_EQ(set.curr(), -1);
}

TEST(Poll_Handle_Set_Test, HungUpPeerReportsTheErrorBit)
{
    Poll_Handle_Set set(4);
    Socket_Pair pair;
    set.add(pair.ends[0], IN);
    pair.hang_up_far_end();
    EXPECT_EQ(set.wait(2000), 1);
    EXPECT_EQ(set.curr(), pair.ends[0]);
    // The bit is tested by itself because a closed peer can also make the descriptor readable,
    // which would set IN too.
    EXPECT_TRUE(set.curr_io_mask() & ERR);
}

TEST(Poll_Handle_Set_Test, IterationVisitsReadyEntriesInOrder)
{
    Poll_Handle_Set set(4);
    Socket_Pair a, b, c;
    set.add(a.ends[0], IN);
    set.add(b.ends[0], IN);
    set.add(c.ends[0], IN);
    a.make_readable();
    c.make_readable();
    EXPECT_EQ(set.wait(2000), 2);
    EXPECT_EQ(set.curr(), a.ends[0]);
    // next() passes over b, which has nothing to read.
    EXPECT_TRUE(set.next());
    EXPECT_EQ(set.curr(), c.ends[0]);
    EXPECT_FALSE(set.next());
    EXPECT_EQ(set.io_mask(b.ends[0]), 0u);
}

TEST(Poll_Handle_Set_Test, ModifySetsAndClearsOutputInterest)
{
    Poll_Handle_Set set(4);
    Socket_Pair pair;
    const int fd = pair.ends[0];
    set.add(fd, IN);
    EXPECT_EQ(set.wait(0), -ETIMEDOUT);

    // With three arguments the second is the set of bits to add and the third the bits to clear,
    // so IN stays: the watch mask becomes IN | OUT.
    set.modify(fd, OUT, 0);
    ASSERT_EQ(set.wait(0), 1);
    EXPECT_EQ(set.curr_io_mask(), OUT);
    EXPECT_EQ(set.curr_io_watch_mask(), IN | OUT);

    // The current entry: goes through modify_curr.
    set.modify(fd, 0, OUT);
    EXPECT_EQ(set.curr_io_watch_mask(), IN);
    EXPECT_EQ(set.wait(0), -ETIMEDOUT);

    // With two arguments the mask is replaced as a whole, so IN is gone afterwards.
    set.modify(fd, OUT);
    ASSERT_EQ(set.wait(0), 1);
    EXPECT_EQ(set.curr_io_watch_mask(), OUT);
    set.modify_curr(IN, OUT);
    EXPECT_EQ(set.curr_io_watch_mask(), IN);
    set.modify_curr(0);
    EXPECT_EQ(set.curr_io_watch_mask(), 0u);
}

TEST(Poll_Handle_Set_Test, UnknownDescriptorsChangeNothing)
{
    Poll_Handle_Set set(4);
    Socket_Pair pair;
    set.add(pair.ends[0], OUT);
    set.remove(999);
    set.modify(999, IN);
    set.modify(999, IN, OUT);
    EXPECT_EQ(set.io_mask(999), 0u);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.wait(0), 1);
    EXPECT_EQ(set.curr(), pair.ends[0]);
    // Operations on the current entry do nothing without one.
    EXPECT_FALSE(set.next());
    // next() has moved past the last ready entry, so there is no current entry to change and the
    // masks read as 0.
    EXPECT_EQ(set.modify_curr(IN), 0);
    EXPECT_EQ(set.curr_io_watch_mask(), 0u);
}

TEST(Poll_Handle_Set_Test, RemovedEntryIsNotReportedEvenBeforeThePurge)
{
    Poll_Handle_Set set(4);
    Socket_Pair a, b;
    set.add(a.ends[0], IN);
    set.add(b.ends[0], IN);
    a.make_readable();
    b.make_readable();
    ASSERT_EQ(set.wait(2000), 2);
    EXPECT_EQ(set.curr(), a.ends[0]);
    // Removing an entry during the iteration just marks it. The size stays 3, for the pipe, a and
    // b, but next() already skips b.
    set.remove(b.ends[0]);
    EXPECT_EQ(set.io_mask(b.ends[0]), 0u);
    EXPECT_FALSE(set.next());
    EXPECT_EQ(set.size(), 3u);

    // The next wait purges the marked entry and keeps the others in order.
    EXPECT_EQ(set.wait(2000), 1);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.curr(), a.ends[0]);
}

TEST(Poll_Handle_Set_Test, ClearRemovesAllButTheWakeUpPipe)
{
    Poll_Handle_Set set(4);
    Socket_Pair a, b;
    set.add(a.ends[0], OUT);
    set.add(b.ends[0], OUT);
    // One entry is already marked when clear() runs, so both kinds must go. Each socket is
    // writable and would end the wait at once if it were still in the set.
    set.remove(a.ends[0]);
    set.clear();
    EXPECT_EQ(set.wait(0), -ETIMEDOUT);
    EXPECT_EQ(set.size(), 1u);
    set.signal();
    EXPECT_EQ(set.wait(0), 0);
}

TEST(Poll_Handle_Set_Test, SignalFromAnotherThreadWakesABlockedWait)
{
    Poll_Handle_Set set(4);
    // Starts at 1 so that the 0 checked at the end must have come from wait().
    std::atomic<int> result{1};
    std::thread waiter([&] { result = set.wait(-1); });
    // The signal may come before the wait has begun. The byte then stays in the pipe and ends the
    // wait as soon as it starts, so either order works.
    set.signal();
    waiter.join();
    EXPECT_EQ(result, 0);
}

TEST(Poll_Handle_Set_Test, ModifyFromAnotherThreadTakesEffectOnceSignalled)
{
    Poll_Handle_Set set(4);
    Socket_Pair pair;
    const int fd = pair.ends[0];
    set.add(fd, IN);
    std::thread other([&] {
        // The change comes before the signal. The other way round, the waiter could wake, find
        // nothing new and sleep again with the old mask.
        set.modify(fd, OUT, 0);
        set.signal();
    });
    // The first wait may end on the signal alone; by the second the change is
    // in. Neither may end on its time-out, whenever the other thread runs.
    unsigned long seen = 0;
    for (int i = 0; i < 2 && !seen; ++i)
        if (set.wait(kHangBoundMs) == 1)
            seen = set.curr_io_mask();
    other.join();
    EXPECT_EQ(seen, OUT);
}

TEST(Poll_Handle_Set_Test, ConcurrentModifyAndSignalDuringWaitsAreSafe)
{
    Poll_Handle_Set set(8);
    std::vector<Socket_Pair> pairs(4);
    for (Socket_Pair& pair : pairs)
        set.add(pair.ends[0], IN);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int round = 0; round < 2000; ++round)
        {
            const int fd = pairs[size_t(round) % pairs.size()].ends[0];
            // Odd rounds add OUT and even rounds clear it, while the main thread may be inside
            // wait().
            set.modify(fd, round % 2 ? OUT : 0, round % 2 ? 0 : OUT);
            set.signal();
        }
        // The flag is set before the last signal, so a wait ended by that signal finds it set.
        stop = true;
        set.signal();
    });
    while (!stop)
    {
        const int ready = set.wait(1000);
        ASSERT_TRUE(ready >= 0 || ready == -ETIMEDOUT) << ready;
        for (int i = 0; i < ready; ++i)
        {
            // Nothing is ever written to these sockets, so a reported IN would be a mask from the
            // wrong entry or a stale one.
            EXPECT_EQ(set.curr_io_mask() & IN, 0u);
            set.next();
        }
    }
    changer.join();
}

} // namespace
