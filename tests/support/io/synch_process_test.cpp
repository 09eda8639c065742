#include "support/io/synch_process.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

TEST(SynchProcessTest, ReturnsTheOutputOfEachRunAlone)
{
    SynchProcess process;
    EXPECT_EQ(process.run("printf abc"), "abc");
    // Bytes above 127 come back as Latin-1 characters.
    EXPECT_EQ(process.run("printf \"%s\\n\\351\" \"x y\""), QString("x y\n") + QChar(0xE9));
    EXPECT_EQ(process.run("sh -c \"printf out; printf err >&2\""), "out");
}

TEST(SynchProcessTest, ACommandThatCannotStartGivesNothingAtOnce)
{
    SynchProcess process;
    for (const char* commandLine : {"/nonexistent/program --flag", "", "   "})
        EXPECT_EQ(process.run(commandLine), "") << commandLine;
}

// Starting a child must leave the thread sanitizer seeing the starting
// thread's locks: a value handed over under a lock to a thread started
// afterwards is then no race. (Only a ThreadSanitizer build can fail here: a
// report ends the program.)
TEST(SynchProcessTest, AValueHandedOverUnderALockAfterARunIsNoRace)
{
    SynchProcess process;
    ASSERT_EQ(process.run("printf x"), "x");

    std::mutex mutex;
    std::condition_variable handed_over;
    bool ready = false;
    int value = 0;
    int seen = 0;
    std::thread reader([&] {
        std::unique_lock<std::mutex> lock(mutex);
        handed_over.wait(lock, [&] { return ready; });
        seen = value;
    });
    {
        std::lock_guard<std::mutex> lock(mutex);
        value = 42;
        ready = true;
    }
    handed_over.notify_one();
    reader.join();
    EXPECT_EQ(seen, 42);
}

} // namespace
