// The peer program's stop signals where a step waits for ever (a library
// preloaded into it makes one call wait): while it starts, SIGINT or SIGTERM
// ends it at once; once a signal or "quit" has set it stopping, a later one
// does. An ignored signal stays ignored.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "common/proc_file.h"
#include "common/temp_folder.h"
#include "common/wait_until.h"

namespace {

// The peer with its data in the folder and any free ports; the preloaded
// library makes the call wait for ever, once the file `armed` exists (at
// once when empty), and reports the wait in the folder's file "report".
Child_Process::Options waiting_peer(const Temp_Folder& data, const char* call, const std::string& armed)
{
    std::filesystem::copy_file(PEMTOR_TESTPEER_DATA "/users.json", data.path() + "/users.json");
    Child_Process::Options options;
    options.arguments = {"--tunnel-port", "0", "--version-port", "0", "--data", data.path(), "--anonymous"};
    options.environment["LD_PRELOAD"] = PEMTOR_TESTPEER_HANG_IN_CALL;
    options.environment["PEMTOR_TEST_HANG_CALL"] = call;
    options.environment["PEMTOR_TEST_HANG_ARMED"] = armed;
    options.environment["PEMTOR_TEST_HANG_REPORT"] = data.path() + "/report";
    return options;
}

// The peer's interval for the copies of one request.
constexpr std::chrono::milliseconds sameRequest{500};

// Sent to the process and not yet taken by one of its threads: bit n-1 of
// ShdPnd in /proc/PID/status is signal n.
bool pendingForProcess(pid_t pid, int number)
{
    std::istringstream status(proc_file_text("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
    {
        if (line.rfind("ShdPnd:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
    }
    return false;
}

// Whether a thread of the process waits in sigwait, as the peer's signal
// thread does between two signals: /proc names the system call of a thread
// blocked in one, and only "running" for a thread on its way out of it.
bool threadWaitsForSignals(pid_t pid)
{
    std::error_code error;
    std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error);
    for (; !error && task != std::filesystem::directory_iterator(); task.increment(error))
    {
        std::istringstream call(proc_file_text(task->path().string() + "/syscall"));
        long number = -1;
        if (call >> number && number == SYS_rt_sigtimedwait)
            return true;
    }
    return false;
}

bool waits(const Temp_Folder& data)
{
    return waitUntil([&] {
        std::ifstream report(data.path() + "/report");
        std::string line;
        return std::getline(report, line) && line == "waiting";
    });
}

// A peer that serves, and whose stop, once it begins, waits for ever: the
// library is armed once the peer serves, and the stop's first join (of the
// version check's acceptor) waits.
struct Stop_That_Waits
{
    Temp_Folder data{"testpeer-signals-"};
    std::string armed = data.path() + "/armed";
    Child_Process peer{PEMTOR_TESTPEER_PROGRAM, waiting_peer(data, "pthread_join", armed)};

    bool serving()
    {
        if (peer.wait_for_line("pemtor-testpeer ready").empty())
            return false;
        std::ofstream(armed).put('\n');
        return true;
    }
};

// Whether the peer ended by the signal's default action; one that did not
// end is killed, so a failure costs no more than the bound.
void expect_ended_by(Child_Process& peer, int number)
{
    EXPECT_EQ(peer.wait_for_exit(kHangBound), -1);
    EXPECT_FALSE(peer.running()) << "still running";
    EXPECT_EQ(peer.ending_signal(), number);
    if (peer.running())
        ::kill(peer.pid(), SIGKILL);
}

TEST(Peer_Signals, AStartThatWaitsEndsAtOnce)
{
    struct Start
    {
        const char* name;
        std::vector<int> ignored;
        std::vector<int> sent;
        int ending;
    };
    const Start starts[] = {
        {"SIGTERM", {}, {SIGTERM}, SIGTERM},
        {"SIGINT", {}, {SIGINT}, SIGINT},
        {"SIGINT ignored from the start, then SIGTERM", {SIGINT}, {SIGINT, SIGTERM}, SIGTERM},
    };
    for (const Start& start : starts)
    {
        SCOPED_TRACE(start.name);
        Temp_Folder data("testpeer-signals-");
        ASSERT_FALSE(data.path().empty());
        // Only the start listens: its first listen waits.
        Child_Process::Options options = waiting_peer(data, "listen", "");
        options.ignored_signals = start.ignored;
        Child_Process peer(PEMTOR_TESTPEER_PROGRAM, options);
        ASSERT_TRUE(waits(data));
        for (const int number : start.sent)
            ASSERT_EQ(::kill(peer.pid(), number), 0);
        expect_ended_by(peer, start.ending);
        EXPECT_EQ(peer.lines(), std::vector<std::string>{});
    }
}

TEST(Peer_Signals, AStopThatWaitsEndsAtOnceOnALaterSignal)
{
    struct Stop
    {
        const char* name;
        int first; // 0: "quit" on standard input
        int later;
    };
    const Stop stops[] = {
        {"SIGTERM, then SIGINT", SIGTERM, SIGINT},
        {"SIGINT, then SIGTERM", SIGINT, SIGTERM},
        {"quit, then SIGTERM", 0, SIGTERM},
    };
    for (const Stop& stop : stops)
    {
        SCOPED_TRACE(stop.name);
        Stop_That_Waits waiting;
        Child_Process& peer = waiting.peer;
        ASSERT_TRUE(waiting.serving());
        if (stop.first != 0)
            ASSERT_EQ(::kill(peer.pid(), stop.first), 0);
        else
            peer.write_line("quit");
        ASSERT_TRUE(waits(waiting.data));
        // No copy of the first: the interval after it has passed.
        std::this_thread::sleep_for(sameRequest);
        ASSERT_EQ(::kill(peer.pid(), stop.later), 0);
        expect_ended_by(peer, stop.later);
    }
}

// timeout signals the peer and then its process group: the second copy, as
// soon after the first as it comes, joins its request and leaves the stop to
// go on.
TEST(Peer_Signals, ACopyOfTheStopSignalLeavesTheStopToGoOn)
{
    Stop_That_Waits waiting;
    Child_Process& peer = waiting.peer;
    ASSERT_TRUE(waiting.serving());
    const auto first = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(peer.pid(), SIGTERM), 0);
    // Two copies pending at once are one signal: the second comes once the
    // first is taken.
    EXPECT_TRUE(
        waitUntil([&] { return !pendingForProcess(peer.pid(), SIGTERM); }, kHangBound, std::chrono::microseconds(100)));
    ASSERT_EQ(::kill(peer.pid(), SIGTERM), 0);
    // The peer has judged the copy once it has taken it and waits for the
    // next signal, or has ended. The times it judged by: the copy's no later
    // than now, the first signal's no earlier than `first`.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !peer.running() || (!pendingForProcess(peer.pid(), SIGTERM) && threadWaitsForSignals(peer.pid()));
        },
        kHangBound, std::chrono::microseconds(100)));
    const bool copy = std::chrono::steady_clock::now() - first < sameRequest;
    if (!copy)
        GTEST_SKIP() << "the peer took the copy later than the interval: a starved machine";
    ASSERT_TRUE(peer.running()) << "the copy ended the peer";
    ASSERT_TRUE(waits(waiting.data));
    std::this_thread::sleep_until(first + 2 * sameRequest);
    ASSERT_EQ(::kill(peer.pid(), SIGINT), 0);
    expect_ended_by(peer, SIGINT);
}

} // namespace
