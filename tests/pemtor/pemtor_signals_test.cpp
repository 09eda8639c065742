// SIGINT, SIGTERM and SIGHUP against the real pemtor: a signal ignored at its
// start stays ignored; in every phase the first signal ends it as closing its
// window does (exit 0, no box, its temporary folder gone) without waiting
// long for a QJ system that does not answer, and so do the copies of one
// event that come together (timeout's two, a closed terminal's two senders);
// a later signal ends it at once, and the next start removes what that left.
// On a real X display a signal's end is 0 too.
// At the edges of its run, whatever it waits on there, a signal ends it at
// once: while it loads, before any window, with 0; in its last steps with
// the status the run ended with, where a copy of the request it is ending on
// does nothing.
// An end also closes the database connection before the session it rides on,
// so the database counts no aborted connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/loopback_listener.h"
#include "common/owned_child.h"
#include "common/proc_file.h"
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
// Pemtor's: the signals within it of the first are copies of one request.
constexpr auto requestInterval = std::chrono::milliseconds(500);
// Under that interval, so that a copy sent by then is one.
constexpr auto sameRequest = std::chrono::milliseconds(450);

// A signal mask line of /proc/PID/status ("SigCgt", "SigIgn"); bit n-1 is
// signal n.
std::uint64_t signalMask(pid_t pid, const std::string& field)
{
    std::istringstream status(proc_file_text("/proc/" + std::to_string(pid) + "/status"));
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

// The state letter of /proc/PID/stat: 'Z' once the process has ended, and
// when it is gone.
char processState(pid_t pid)
{
    const std::string fields = proc_stat_fields(pid);
    return fields.empty() ? 'Z' : fields[0];
}

// Pemtor gives the signals their default actions back once the interval
// after the first, in which further copies join its request, has passed:
// once it no longer catches the signal, its handler has run, the end is
// asked, and a signal sent now ends it at once. A quick end may be over
// before that.
bool firstSignalTaken(pid_t pid, int signalNumber)
{
    return waitUntil([&] { return !catches(pid, signalNumber) || processState(pid) == 'Z'; }, lookLimit);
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

// An X display of its own (Xvfb) for the test's life: Xvfb picks a free
// display number and writes it once it takes connections.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        Child_Process::Options options;
        options.arguments = {"-displayfd", "1"};
        _server = std::make_unique<Child_Process>(PEMTOR_XVFB_PROGRAM, options);
        const std::string number = _server->wait_for_line("");
        if (!number.empty())
            _name = ":" + number;
    }
    // ":N", or empty when it never came up.
    const std::string& name() const { return _name; }

private:
    std::unique_ptr<Child_Process> _server;
    std::string _name;
};

// On a real X display the toolkit's accessibility asks for the session bus as
// the log-in dialog is made, and where none is set (xvfb-run) the system's
// D-Bus library loses a buffer looking. The leak checker reports at the exit
// only: the end a signal asks is still 0 there.
TEST_F(PemtorSignalsTest, OnARealDisplayASignalEndsItWithZero)
{
    if (std::string(PEMTOR_XVFB_PROGRAM).empty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    const VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display never came up";
    Child_Process::Options options = defaultOptions();
    options.environment["QT_QPA_PLATFORM"] = "xcb";
    options.environment["DISPLAY"] = display.name();
    // No bus, whatever session the tests run in (the runtime folder, where
    // the library looks next, holds none either).
    options.unset_environment = {"DBUS_SESSION_BUS_ADDRESS"};
    // Signed in: the dialog, made before the sign-in, asked for the bus.
    std::unique_ptr<Child_Process> pemtor = startSignedIn(options);

    ASSERT_EQ(::kill(pemtor->pid(), SIGTERM), 0);
    EXPECT_EQ(pemtor->wait_for_exit(endLimit), 0);
    EXPECT_EQ(pemtor->ending_signal(), 0);
    EXPECT_EQ(fileLines(messageLog()), std::vector<std::string>{});
    EXPECT_EQ(instanceFolders(temporaryFolder()), std::vector<std::string>{});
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
    Owned_Child other(::fork());
    if (other.pid() == 0)
    {
        ::kill(pid, signalNumber);
        ::_exit(0);
    }
    ::kill(pid, signalNumber);
    int status = 0;
    other.wait(status);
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

// Something pemtor's load waits on for ever, held until the object goes.
class StalledLoad
{
public:
    virtual ~StalledLoad() = default;
    // Before pemtor starts: what leads it there.
    virtual void prepare(Child_Process::Options& options) = 0;
    // Whether pemtor waits on it by now, within the limit.
    virtual bool awaitPemtor() = 0;
};

// The toolkit reads the file of its logging rules while the application is
// made, inside main and before any window: a named pipe whose writer writes
// nothing holds it there.
class SilentLoggingRules : public StalledLoad
{
public:
    explicit SilentLoggingRules(const std::string& folder) : _path(folder + "/logging-rules")
    {
        std::filesystem::remove(_path);
        EXPECT_EQ(::mkfifo(_path.c_str(), 0600), 0);
    }
    ~SilentLoggingRules() override
    {
        if (_writeEnd >= 0)
            ::close(_writeEnd);
    }
    void prepare(Child_Process::Options& options) override { options.environment["QT_LOGGING_CONF"] = _path; }
    // A writer gets in only once pemtor has the pipe open for reading.
    bool awaitPemtor() override
    {
        return waitUntil([&] { return (_writeEnd = ::open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                         lookLimit);
    }

private:
    std::string _path;
    int _writeEnd = -1;
};

// A display that does not answer, as a forwarded one over a stalled
// connection: the X platform waits for the answer to its first request.
class SilentDisplay : public StalledLoad
{
public:
    SilentDisplay() { EXPECT_GE(_listener.port(), displayPortBase) << "no port for a display"; }
    ~SilentDisplay() override
    {
        if (_connection >= 0)
            ::close(_connection);
    }
    // Display N of a host is its port 6000 + N.
    void prepare(Child_Process::Options& options) override
    {
        options.environment["QT_QPA_PLATFORM"] = "xcb";
        options.environment["DISPLAY"] = "127.0.0.1:" + std::to_string(_listener.port() - displayPortBase);
    }
    // Its first request has come.
    bool awaitPemtor() override
    {
        return waitUntil(
            [&] {
                if (_connection < 0)
                    _connection = ::accept4(_listener.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                char byte = 0;
                return _connection >= 0 && ::recv(_connection, &byte, 1, MSG_PEEK) == 1;
            },
            lookLimit);
    }

private:
    static constexpr unsigned int displayPortBase = 6000;
    Loopback_Listener _listener;
    int _connection = -1;
};

struct Load
{
    const char* name;
    std::unique_ptr<StalledLoad> (*make)(const std::string& folder);
};

const Load stalledLoads[] = {
    {"logging rules that never come",
     [](const std::string& folder) -> std::unique_ptr<StalledLoad> {
         return std::make_unique<SilentLoggingRules>(folder);
     }},
    {"a display that does not answer",
     [](const std::string&) -> std::unique_ptr<StalledLoad> { return std::make_unique<SilentDisplay>(); }},
};

// Whatever the load waits on, a signal ends pemtor at once with 0: nothing
// of the run is made yet, and nothing is shown.
TEST_F(PemtorSignalsTest, ASignalWhileItLoadsEndsItWhateverItWaitsOnWithZero)
{
    for (const Load& load : stalledLoads)
    {
        for (const int signalNumber : handledSignals)
        {
            SCOPED_TRACE(std::string(load.name) + ", " + signalName(signalNumber));
            std::filesystem::remove(messageLog());
            const std::unique_ptr<StalledLoad> stall = load.make(folder_.path());
            Child_Process::Options options = defaultOptions();
            stall->prepare(options);
            std::unique_ptr<Child_Process> pemtor = startPemtor({}, options);
            ASSERT_TRUE(stall->awaitPemtor()) << "pemtor never came to the wait";

            ASSERT_EQ(::kill(pemtor->pid(), signalNumber), 0);
            EXPECT_EQ(pemtor->wait_for_exit(endLimit), 0);
            EXPECT_EQ(pemtor->ending_signal(), 0);
            EXPECT_EQ(fileLines(messageLog()), std::vector<std::string>{});
            EXPECT_EQ(instanceFolders(temporaryFolder()), std::vector<std::string>{}) << "nothing was to be made";
        }
    }
}

// Under nohup a terminal's signal must not end pemtor while it loads either.
TEST_F(PemtorSignalsTest, ASignalIgnoredAtTheStartStaysIgnoredWhileItLoads)
{
    SilentLoggingRules stall(folder_.path());
    Child_Process::Options options = defaultOptions();
    options.ignored_signals = {SIGHUP};
    stall.prepare(options);
    std::unique_ptr<Child_Process> pemtor = startPemtor({}, options);
    ASSERT_TRUE(stall.awaitPemtor()) << "pemtor never came to the wait";

    EXPECT_TRUE(ignores(pemtor->pid(), SIGHUP));
    ASSERT_EQ(::kill(pemtor->pid(), SIGHUP), 0);
    // Dropped as it is sent: an ignored signal is never pending.
    EXPECT_FALSE(pending(pemtor->pid(), SIGHUP));
    EXPECT_TRUE(pemtor->running());

    ASSERT_EQ(::kill(pemtor->pid(), SIGTERM), 0);
    EXPECT_EQ(pemtor->wait_for_exit(endLimit), 0);
    EXPECT_EQ(pemtor->ending_signal(), 0);
}

// Two copies of one event, 5 to 100 ms apart, in the phases whose end takes
// only milliseconds: the second may come once that end is over, in the
// program's last steps, and must not kill pemtor then. A second sent later
// than the interval after the first is no copy (a starved test can send it
// so): that run is not judged, and it runs again.
TEST_F(PemtorSignalsTest, ACopyAfterAQuickEndDoesNotKillIt)
{
    struct SecondCopy
    {
        const char* name;
        int signalNumber;
        std::chrono::milliseconds gap;
    };
    constexpr int attempts = 3;
    const SecondCopy copies[] = {
        {"5 ms apart", SIGTERM, std::chrono::milliseconds(5)},
        {"30 ms apart", SIGHUP, std::chrono::milliseconds(30)},
        {"100 ms apart", SIGTERM, std::chrono::milliseconds(100)},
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
                std::this_thread::sleep_for(copy.gap);
                judged = std::chrono::steady_clock::now() - first < sameRequest;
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
            EXPECT_TRUE(judged) << "no attempt sent the copy within the interval";
        }
    }
}

// A run whose last steps wait for ever (a library preloaded into pemtor makes
// the application object's destructor wait, the first of them once the run
// is over), and the report of that wait.
class LastStepsThatWait
{
public:
    explicit LastStepsThatWait(const std::string& folder) : _report(folder + "/exit-report")
    {
        std::filesystem::remove(_report);
    }
    void prepare(Child_Process::Options& options) const
    {
        options.environment["LD_PRELOAD"] = PEMTOR_HANG_IN_TEARDOWN;
        options.environment["PEMTOR_TEST_EXIT_REPORT"] = _report;
    }
    // Whether the last steps wait by now, and when that was first seen.
    bool awaitWaiting()
    {
        const bool waiting = waitUntil([&] { return reported("waiting"); }, endLimit);
        _seenWaiting = std::chrono::steady_clock::now();
        return waiting;
    }
    // A signal's handler has run and pemtor goes on waiting.
    bool awaitWoken() const
    {
        return waitUntil([&] { return reported("woke"); }, lookLimit);
    }
    // Once the interval after whatever signal came before the wait has
    // passed: a signal sent now is no copy of it.
    void letTheIntervalPass() const { std::this_thread::sleep_until(_seenWaiting + requestInterval); }

private:
    bool reported(const std::string& line) const
    {
        const std::vector<std::string> lines = fileLines(_report);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::string _report;
    std::chrono::steady_clock::time_point _seenWaiting;
};

// Once the run is over, whatever its last steps wait on, a later signal ends
// pemtor at once, and with the status the run ended with: 0 after a signal
// or a closed window, 1 after an error it showed.
TEST_F(PemtorSignalsTest, ALaterSignalEndsLastStepsThatWaitWithTheRunsStatus)
{
    struct RunEnd
    {
        const char* name;
        bool signedIn;
        int firstSignal; // 0: the run ends by itself
        bool openToAll;  // pemtor's folder open to all: refused, in a box
        int status;
        size_t boxes;
    };
    const RunEnd ends[] = {
        {"a signal at the log-in dialog", false, SIGTERM, false, 0, 0},
        {"a signal while signed in", true, SIGHUP, false, 0, 0},
        {"an error it showed", true, 0, true, 1, 1},
    };
    for (const RunEnd& end : ends)
    {
        for (const int later : handledSignals)
        {
            SCOPED_TRACE(std::string(end.name) + ", then " + signalName(later));
            std::filesystem::remove_all(home());
            std::filesystem::create_directory(home());
            std::filesystem::remove(messageLog());
            if (end.openToAll)
            {
                const std::string open = home() + "/.Yorvel";
                std::filesystem::create_directory(open);
                std::filesystem::permissions(open, std::filesystem::perms::all);
            }
            LastStepsThatWait lastSteps(folder_.path());
            Child_Process::Options options = defaultOptions();
            lastSteps.prepare(options);
            std::unique_ptr<Child_Process> pemtor =
                startPemtor(end.signedIn ? signInArguments(peer_->address()) : std::vector<std::string>{}, options);
            if (end.firstSignal != 0)
            {
                if (end.signedIn)
                    ASSERT_FALSE(peer_->output().wait_for_line("subscribed pemtor:demo to profile").empty());
                else
                    ASSERT_TRUE(instanceFolderShows());
                ASSERT_EQ(::kill(pemtor->pid(), end.firstSignal), 0);
            }
            ASSERT_TRUE(lastSteps.awaitWaiting()) << "the run never came to its last steps";
            lastSteps.letTheIntervalPass();

            ASSERT_EQ(::kill(pemtor->pid(), later), 0);
            EXPECT_EQ(pemtor->wait_for_exit(endLimit), end.status);
            EXPECT_EQ(pemtor->ending_signal(), 0);
            EXPECT_EQ(fileLines(messageLog()).size(), end.boxes);
            EXPECT_EQ(instanceFolders(temporaryFolder()), std::vector<std::string>{});
        }
    }
}

// A copy of the request the run ends on that comes in its last steps, within
// the interval, is dropped: pemtor goes on with them (here: waits) until a
// later signal ends it, with the run's status. The request comes while an
// error box waits for its reader (the message log a named pipe), after
// which the run has little left to do: the test lets it go on at once. A run
// whose end still took longer than the interval leaves no copy to test (a
// starved machine): it is not judged, and runs again; the unit tests of the
// handling hold the rule whatever the machine.
TEST_F(PemtorSignalsTest, ACopyInLastStepsThatWaitDoesNotEndThem)
{
    constexpr int attempts = 5;
    const std::string yorvel = home() + "/.Yorvel";
    bool judged = false;
    for (int attempt = 0; attempt < attempts && !judged; ++attempt)
    {
        std::filesystem::remove_all(yorvel);
        ASSERT_TRUE(std::filesystem::create_directory(yorvel));
        // Open to all: refused, in a box.
        std::filesystem::permissions(yorvel, std::filesystem::perms::all);
        std::filesystem::remove(messageLog());
        ASSERT_EQ(::mkfifo(messageLog().c_str(), 0600), 0);
        LastStepsThatWait lastSteps(folder_.path());
        Child_Process::Options options = defaultOptions();
        lastSteps.prepare(options);
        std::unique_ptr<Child_Process> pemtor = startPemtor({}, options);
        const pid_t pid = pemtor->pid();
        const std::string waitsFor = "/proc/" + std::to_string(pid) + "/wchan";
        ASSERT_TRUE(waitUntil([&] { return proc_file_text(waitsFor) == "wait_for_partner"; }, lookLimit))
            << "the box never waited for its reader";

        const auto first = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        EXPECT_TRUE(waitUntil([&] { return !pending(pid, SIGTERM); }, lookLimit));
        const int boxes = ::open(messageLog().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(boxes, 0);
        const bool waiting = lastSteps.awaitWaiting();
        judged = std::chrono::steady_clock::now() - first < sameRequest;
        char box[512] = {};
        const ssize_t boxLength = ::read(boxes, box, sizeof box - 1);
        ::close(boxes);
        ASSERT_TRUE(waiting) << "the run never came to its last steps";
        EXPECT_EQ(std::string(box, std::max<ssize_t>(boxLength, 0)).rfind("critical\t", 0), 0u) << box;
        if (!judged)
            continue;
        ASSERT_EQ(::kill(pid, SIGHUP), 0);
        EXPECT_TRUE(lastSteps.awaitWoken()) << "the copy was not handled";
        EXPECT_TRUE(pemtor->running());

        lastSteps.letTheIntervalPass();
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        EXPECT_EQ(pemtor->wait_for_exit(endLimit), 1);
        EXPECT_EQ(pemtor->ending_signal(), 0);
    }
    if (!judged)
        GTEST_SKIP() << "no run came to its last steps within the interval: a starved machine";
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
