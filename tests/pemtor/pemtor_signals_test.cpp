// SIGINT, SIGTERM and SIGHUP against the real pemtor: a signal ignored at its
// start stays ignored; in every phase the first signal ends it as closing its
// window does (exit 0, no box, its temporary folder gone) without waiting
// long for a QJ system that does not answer, and so do the copies of one
// event that come together (timeout's two, a closed terminal's two senders);
// a later signal ends it at once, and the next start removes what that left.
// At the edges of its run a signal ends it with 0 too: one that comes while
// it loads, before any window, and a copy that comes once its quick end has
// let the handling go.
// An end also closes the database connection before the session it rides on,
// so the database counts no aborted connection.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "pemtor_program_fixture.h"
#include "silent_server.h"

namespace {

using namespace std::chrono_literals;

// The peer holds each call this long: longer than any wait of pemtor's.
const char* const stallEveryCall = "fault stall 3600000";
// Well under the 60 s that a call waits for its answer and the 30 s of the
// version check: an end that waits for either fails.
constexpr auto endLimit = 20s;
// A bound for what comes at once.
constexpr auto lookLimit = 20s;

const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal mask line of /proc/PID/status ("SigCgt", "SigIgn"); bit n-1 is
// signal n.
std::uint64_t signalMask(pid_t pid, const std::string& field)
{
    std::istringstream status(fileText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
    {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    return 0;
}

bool inMask(std::uint64_t mask, int signalNumber)
{
    return (mask >> (signalNumber - 1)) & 1;
}

bool catches(pid_t pid, int signalNumber)
{
    return inMask(signalMask(pid, "SigCgt"), signalNumber);
}

// Pemtor puts back what the signals did before once the interval after the
// first, in which further copies join its request, has passed: once it no
// longer catches the signal, its handler has run, the end is asked, and a
// signal sent now ends it at once.
bool firstSignalTaken(pid_t pid, int signalNumber)
{
    return waitUntil([&] { return !catches(pid, signalNumber); }, lookLimit);
}

bool ignores(pid_t pid, int signalNumber)
{
    return inMask(signalMask(pid, "SigIgn"), signalNumber);
}

// Sent to the process and not yet taken by one of its threads.
bool pending(pid_t pid, int signalNumber)
{
    return inMask(signalMask(pid, "ShdPnd"), signalNumber);
}

std::string signalName(int signalNumber)
{
    switch (signalNumber)
    {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    }
    return std::to_string(signalNumber);
}

class PemtorSignalsTest : public PemtorProgramFixture
{
public:
    // The phases a signal may come in; each starts pemtor and brings it there,
    // or returns null.

    // Before the session: as soon as the run's folder is made. Should the
    // signal come later, the sign-in waits for a version check that never
    // answers until the server goes.
    std::unique_ptr<Child_Process> startUp(Silent_Server& server)
    {
        std::unique_ptr<Child_Process> pemtor = startPemtor(signInArguments(server.address()));
        return instanceFolderShows() ? std::move(pemtor) : nullptr;
    }
    // The version check waits for a QJ system that never answers.
    std::unique_ptr<Child_Process> versionCheck(Silent_Server& server)
    {
        std::unique_ptr<Child_Process> pemtor = startPemtor(signInArguments(server.address()));
        return server.await_request() ? std::move(pemtor) : nullptr;
    }
    // Signed in, and the QJ system stops answering: the logout waits.
    std::unique_ptr<Child_Process> stalledSession(Silent_Server&)
    {
        std::unique_ptr<Child_Process> pemtor = startSignedIn(defaultOptions());
        peer_->command(stallEveryCall);
        return peer_->output().wait_for_line("fault stall").empty() ? nullptr : std::move(pemtor);
    }

    // The log-in dialog: no address on the command line. Its end is quick.
    std::unique_ptr<Child_Process> logInDialog(Silent_Server&)
    {
        std::unique_ptr<Child_Process> pemtor = startPemtor({});
        return instanceFolderShows() ? std::move(pemtor) : nullptr;
    }
    // Signed in to a QJ system that answers: its end is quick too.
    std::unique_ptr<Child_Process> answeringSession(Silent_Server&) { return startSignedIn(defaultOptions()); }

protected:
    // Signed in, with the window up and done with its first calls: the peer
    // has answered its profile subscription.
    std::unique_ptr<Child_Process> startSignedIn(Child_Process::Options options)
    {
        std::unique_ptr<Child_Process> pemtor = startPemtor(signInArguments(peer_->address()), std::move(options));
        EXPECT_FALSE(peer_->output().wait_for_line("subscribed pemtor:demo to profile").empty());
        return pemtor;
    }

    bool instanceFolderShows()
    {
        return waitUntil([this] { return !instanceFolders(temporaryFolder()).empty(); }, lookLimit);
    }

    // Ends the peer's stall however the test ends.
    struct StallCleared
    {
        Peer_Process& peer;
        ~StallCleared() { peer.command("fault clear"); }
    };
};

// Under nohup, or in the background of a shell without job control, a
// terminal's signal must not end pemtor; the other signals still end it as
// closing its window does.
TEST_F(PemtorSignalsTest, ASignalIgnoredAtTheStartStaysIgnored)
{
    for (const int ignored : handledSignals)
    {
        SCOPED_TRACE(signalName(ignored));
        Child_Process::Options options = defaultOptions();
        options.ignored_signals = {ignored};
        std::unique_ptr<Child_Process> pemtor = startSignedIn(options);

        EXPECT_TRUE(inMask(signalMask(pemtor->pid(), "SigIgn"), ignored));
        int ending = 0;
        for (const int signalNumber : handledSignals)
        {
            EXPECT_EQ(catches(pemtor->pid(), signalNumber), signalNumber != ignored) << signalName(signalNumber);
            if (signalNumber != ignored)
                ending = signalNumber;
        }
        // Dropped as it is sent: an ignored signal is never pending.
        ASSERT_EQ(::kill(pemtor->pid(), ignored), 0);
        EXPECT_TRUE(pemtor->running());
        EXPECT_TRUE(catches(pemtor->pid(), ending)) << "no end was asked";

        ASSERT_EQ(::kill(pemtor->pid(), ending), 0);
        EXPECT_EQ(pemtor->wait_for_exit(endLimit), 0);
        EXPECT_EQ(instanceFolders(temporaryFolder()), std::vector<std::string>{});
    }
}

struct Phase
{
    const char* name;
    std::unique_ptr<Child_Process> (PemtorSignalsTest::*start)(Silent_Server& server);
};

const Phase atStartUp{"start-up", &PemtorSignalsTest::startUp};
const Phase inVersionCheck{"version check", &PemtorSignalsTest::versionCheck};
const Phase inStalledSession{"stalled session", &PemtorSignalsTest::stalledSession};
const Phase atTheLogInDialog{"log-in dialog", &PemtorSignalsTest::logInDialog};
const Phase inAnsweringSession{"signed in, the QJ system answering", &PemtorSignalsTest::answeringSession};

// The first signal in each phase: exit 0, no box, no temporary folder. A
// sign-in step that waits for the QJ system ends the run when it returns
// (here: when the server goes), and the logout at the end waits a few
// seconds at most.
TEST_F(PemtorSignalsTest, InEachPhaseASignalEndsItAsClosingItsWindowDoes)
{
    const StallCleared stallCleared{*peer_};
    for (const Phase& phase : {atStartUp, inVersionCheck, inStalledSession})
    {
        for (const int signalNumber : handledSignals)
        {
            SCOPED_TRACE(std::string(phase.name) + ", " + signalName(signalNumber));
            std::filesystem::remove(messageLog());
            Silent_Server server;
            ASSERT_FALSE(server.address().empty());
            std::unique_ptr<Child_Process> pemtor = (this->*phase.start)(server);
            ASSERT_TRUE(pemtor);

            ASSERT_EQ(::kill(pemtor->pid(), signalNumber), 0);
            EXPECT_TRUE(firstSignalTaken(pemtor->pid(), signalNumber));
            server.close();
            EXPECT_EQ(pemtor->wait_for_exit(endLimit), 0);
            EXPECT_EQ(fileLines(messageLog()), std::vector<std::string>{});
            EXPECT_EQ(instanceFolders(temporaryFolder()), std::vector<std::string>{});
            peer_->command("fault clear");
        }
    }
}

// The ways one event sends a signal twice.
struct Copies
{
    const char* name;
    int signalNumber;
    void (*send)(pid_t pid, int signalNumber);
};

// timeout: the program, then its process group, from one process.
void backToBack(pid_t pid, int signalNumber)
{
    ::kill(pid, signalNumber);
    ::kill(pid, signalNumber);
}

// A closed terminal: the shell passes SIGHUP on as the kernel sends it.
void fromTwoProcesses(pid_t pid, int signalNumber)
{
    const pid_t other = ::fork();
    if (other == 0)
    {
        ::kill(pid, signalNumber);
        ::_exit(0);
    }
    ::kill(pid, signalNumber);
    if (other > 0)
        ::waitpid(other, nullptr, 0);
}

// Either, with the second copy just after a thread of pemtor took the first:
// the moment at which its handler has run, or is about to.
void onceTheFirstIsTaken(pid_t pid, int signalNumber)
{
    ::kill(pid, signalNumber);
    waitUntil([&] { return !pending(pid, signalNumber); }, lookLimit, std::chrono::microseconds(100));
    ::kill(pid, signalNumber);
}

// The copies of one event, however close they come, are one request: in
// each phase the run ends as on one signal.
TEST_F(PemtorSignalsTest, TheCopiesOfOneEventEndItAsOneSignalDoes)
{
    const StallCleared stallCleared{*peer_};
    const Copies ways[] = {
        {"back to back, as timeout sends them", SIGTERM, backToBack},
        {"from two processes, as a closed terminal sends them", SIGHUP, fromTwoProcesses},
        {"the second once the first is taken", SIGHUP, onceTheFirstIsTaken},
    };
    for (const Phase& phase : {atStartUp, inVersionCheck, inStalledSession})
    {
        for (const Copies& copies : ways)
        {
            SCOPED_TRACE(std::string(phase.name) + ", " + signalName(copies.signalNumber) + " " + copies.name);
            std::filesystem::remove(messageLog());
            Silent_Server server;
            ASSERT_FALSE(server.address().empty());
            std::unique_ptr<Child_Process> pemtor = (this->*phase.start)(server);
            ASSERT_TRUE(pemtor);

            copies.send(pemtor->pid(), copies.signalNumber);
            EXPECT_TRUE(firstSignalTaken(pemtor->pid(), copies.signalNumber));
            server.close();
            EXPECT_EQ(pemtor->wait_for_exit(endLimit), 0);
            EXPECT_EQ(pemtor->ending_signal(), 0);
            EXPECT_EQ(fileLines(messageLog()), std::vector<std::string>{});
            EXPECT_EQ(instanceFolders(temporaryFolder()), std::vector<std::string>{});
            peer_->command("fault clear");
        }
    }
}

// The toolkit reads the file of its logging rules while the application is
// made, inside main and before any window: as a named pipe it holds pemtor
// there until the test has opened its other end.
TEST_F(PemtorSignalsTest, ASignalWhileItLoadsEndsItBeforeAnyWindowWithZero)
{
    const std::string rules = folder_.path() + "/logging-rules";
    for (const int signalNumber : handledSignals)
    {
        SCOPED_TRACE(signalName(signalNumber));
        std::filesystem::remove(messageLog());
        std::filesystem::remove(rules);
        ASSERT_EQ(::mkfifo(rules.c_str(), 0600), 0);
        Child_Process::Options options = defaultOptions();
        options.environment["QT_LOGGING_CONF"] = rules;
        std::unique_ptr<Child_Process> pemtor = startPemtor({}, options);

        int writeEnd = -1;
        // A writer gets in only once pemtor has the pipe open for reading.
        ASSERT_TRUE(waitUntil(
            [&] { return (writeEnd = ::open(rules.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, lookLimit))
            << "pemtor never read its logging rules";
        EXPECT_FALSE(catches(pemtor->pid(), signalNumber)) << "the handling already stands: too late to test";
        ASSERT_EQ(::kill(pemtor->pid(), signalNumber), 0);
        ::close(writeEnd);

        EXPECT_EQ(pemtor->wait_for_exit(endLimit), 0);
        EXPECT_EQ(pemtor->ending_signal(), 0);
        EXPECT_EQ(fileLines(messageLog()), std::vector<std::string>{});
        EXPECT_EQ(instanceFolders(temporaryFolder()), std::vector<std::string>{}) << "nothing was to be made";
    }
}

// When the second of two copies is sent: a gap, or the moment pemtor no
// longer catches the signal (its quick end has let the handling go).
struct SecondCopy
{
    const char* name;
    int signalNumber;
    std::chrono::milliseconds gap; // zero: once the handling is gone
};

// Two copies of one event, 5 to 100 ms apart, in the phases whose end takes
// only milliseconds: the second may come once that end is over and the
// handling gone, and must not kill pemtor then. A second sent later than the
// interval after the first is no copy (a starved test can send it so): that
// run is not judged, and it runs again.
TEST_F(PemtorSignalsTest, ACopyAfterAQuickEndDoesNotKillIt)
{
    constexpr auto sameRequest = std::chrono::milliseconds(450); // under pemtor's half second
    constexpr int attempts = 3;
    const SecondCopy copies[] = {
        {"5 ms apart", SIGTERM, std::chrono::milliseconds(5)},
        {"30 ms apart", SIGHUP, std::chrono::milliseconds(30)},
        {"100 ms apart", SIGTERM, std::chrono::milliseconds(100)},
        {"once the handling is gone", SIGHUP, std::chrono::milliseconds(0)},
    };
    for (const Phase& phase : {atTheLogInDialog, inAnsweringSession})
    {
        for (const SecondCopy& copy : copies)
        {
            SCOPED_TRACE(std::string(phase.name) + ", " + signalName(copy.signalNumber) + " " + copy.name);
            bool judged = false;
            for (int attempt = 0; attempt < attempts && !judged; ++attempt)
            {
                std::filesystem::remove(messageLog());
                Silent_Server server;
                std::unique_ptr<Child_Process> pemtor = (this->*phase.start)(server);
                ASSERT_TRUE(pemtor);

                const pid_t pid = pemtor->pid();
                const auto first = std::chrono::steady_clock::now();
                ASSERT_EQ(::kill(pid, copy.signalNumber), 0);
                if (copy.gap.count() > 0)
                    std::this_thread::sleep_for(copy.gap);
                else
                    EXPECT_TRUE(waitUntil([&] { return !catches(pid, copy.signalNumber); }, lookLimit,
                                          std::chrono::microseconds(100)));
                // Once ignored, whenever it is: the program's last steps.
                const bool lastSteps = copy.gap.count() == 0 && ignores(pid, copy.signalNumber);
                judged = lastSteps || std::chrono::steady_clock::now() - first < sameRequest;
                // Not yet reaped: the pid is still pemtor's, ended or not.
                ASSERT_EQ(::kill(pid, copy.signalNumber), 0);
                const int exitCode = pemtor->wait_for_exit(endLimit);
                if (!judged)
                    continue;
                EXPECT_EQ(exitCode, 0);
                EXPECT_EQ(pemtor->ending_signal(), 0);
                EXPECT_EQ(fileLines(messageLog()), std::vector<std::string>{});
                EXPECT_EQ(instanceFolders(temporaryFolder()), std::vector<std::string>{});
            }
            // An end slower than the interval lets the handling go without a
            // copy to test: only a machine that starves pemtor makes that so.
            if (copy.gap.count() > 0)
                EXPECT_TRUE(judged) << "no attempt sent the copy within the interval";
        }
    }
}

struct SignalPair
{
    int first;
    int second;
};

// A clean end that waits on a QJ system that does not answer: a second
// signal, of the same kind or not, sent once the copies of the first would
// have come, ends pemtor at once by its default action. The run's folder
// stays behind, and the next start removes it.
TEST_F(PemtorSignalsTest, ASecondSignalEndsItAtOnceAndTheNextStartRemovesWhatItLeft)
{
    const StallCleared stallCleared{*peer_};
    const SignalPair pairs[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGHUP, SIGTERM}};
    for (const Phase& phase : {inVersionCheck, inStalledSession})
    {
        for (const SignalPair& pair : pairs)
        {
            SCOPED_TRACE(std::string(phase.name) + ", " + signalName(pair.first) + " then " + signalName(pair.second));
            Silent_Server server;
            ASSERT_FALSE(server.address().empty());
            std::unique_ptr<Child_Process> pemtor = (this->*phase.start)(server);
            ASSERT_TRUE(pemtor);

            ASSERT_EQ(::kill(pemtor->pid(), pair.first), 0);
            ASSERT_TRUE(firstSignalTaken(pemtor->pid(), pair.first));
            ASSERT_EQ(::kill(pemtor->pid(), pair.second), 0);
            EXPECT_EQ(pemtor->wait_for_exit(endLimit), -1);
            EXPECT_EQ(pemtor->ending_signal(), pair.second);
            const std::vector<std::string> left = instanceFolders(temporaryFolder());
            EXPECT_EQ(left.size(), 1u);
            peer_->command("fault clear");

            std::unique_ptr<Child_Process> next = startSignedIn(defaultOptions());
            const std::vector<std::string> whileRunning = instanceFolders(temporaryFolder());
            EXPECT_EQ(whileRunning.size(), 1u) << "only the new run's own";
            EXPECT_NE(whileRunning, left);
            ASSERT_EQ(::kill(next->pid(), SIGTERM), 0);
            EXPECT_EQ(next->wait_for_exit(endLimit), 0);
            EXPECT_EQ(instanceFolders(temporaryFolder()), std::vector<std::string>{});
        }
    }
}

struct DatabaseEnd
{
    const char* name;
    const char* command; // to the peer, or null for SIGTERM
};

// The window's database connection goes through the session's tunnel:
// closed before the logout, it ends with its goodbye, and the database
// counts no aborted connection; cut by the logout, it would.
TEST_F(PemtorSignalsTest, AnEndClosesTheDatabaseConnectionBeforeTheSession)
{
    const DatabaseEnd ends[] = {
        {"SIGTERM", nullptr},
        {"forced logout", "forced-logout pemtor:demo"},
        {"user deleted", "user-deleted pemtor:demo"},
    };
    for (const DatabaseEnd& end : ends)
    {
        SCOPED_TRACE(end.name);
        const int abortedBefore = peer_->aborted_connections();
        ASSERT_GE(abortedBefore, 0);
        std::unique_ptr<Child_Process> pemtor = startSignedIn(defaultOptions());
        EXPECT_EQ(peer_->viewer_connections(), 1) << "the window reads the recordings";
        if (end.command)
            peer_->command(end.command);
        else
            ::kill(pemtor->pid(), SIGTERM);
        EXPECT_EQ(pemtor->wait_for_exit(endLimit), 0);

        // The database is done with a connection once it is gone from the list.
        EXPECT_TRUE(waitUntil([&] { return peer_->viewer_connections() == 0; }, lookLimit));
        EXPECT_EQ(peer_->aborted_connections(), abortedBefore);
    }
}

} // namespace
