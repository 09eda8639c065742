// The program's entry run in-process, driven the way a user would drive it:
// the dialog is cancelled with Escape, or a wrong password is corrected and
// the window closed; afterwards no thread of the run is left, nor a copy of
// the password given on the command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/process_memory.h"
#include "common/temp_folder.h"
#include "common/working_folder.h"
#include "peer_process.h"
#include "pemtor_program_fixture.h"
#include "qjnet/server/qjn_net_settings.h"
#include "viewer/database/db_connection.h"
#include "viewer/windows/connect_dialog.h"
#include "viewer/windows/main_window.h"
#include "viewer/windows/pemtor_application.h"
#include "viewer/windows/transcript_limit.h"

namespace {

const char* const silentAddress = "127.0.0.49";
constexpr int scenarioPollMs = 10;
// Far beyond what a run here takes: a bound only against a run that waits
// for something that never comes.
constexpr int runLimitMs = 60'000;

// One step of a scenario: when the condition holds, the action runs.
struct Step
{
    std::function<bool()> ready;
    std::function<void()> act;
};

std::vector<Step> scenario;

// Runs at the creation of every application object: polls the scenario's
// next step from the event loop that the entry runs. A run still going at
// the limit fails the test and is ended as a user would end it, by closing
// its windows.
void startScenario()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    QElapsedTimer running;
    running.start();
    QObject::connect(timer, &QTimer::timeout, [running, told = false]() mutable {
        if (running.hasExpired(runLimitMs))
        {
            if (!std::exchange(told, true))
                ADD_FAILURE() << "the run did not end within " << runLimitMs << " ms; closing its windows";
            scenario.clear();
            QApplication::closeAllWindows();
            QCoreApplication::quit();
            return;
        }
        if (scenario.empty() || !scenario.front().ready())
            return;
        const Step step = scenario.front();
        scenario.erase(scenario.begin());
        step.act();
    });
    timer->start(scenarioPollMs);
}

Pemtor::ConnectDialog* shownDialog()
{
    auto* dialog = qobject_cast<Pemtor::ConnectDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

Pemtor::MainWindow* shownWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
    {
        if (auto* window = qobject_cast<Pemtor::MainWindow*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

int threadCount()
{
    return static_cast<int>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// The stack below the caller's frame as the calls it made left it, read with
// nothing but a system call in between, before later calls reuse it: a copy
// there is what a process stopped at that moment would show.
class Dead_Stack_Snapshot
{
public:
    explicit Dead_Stack_Snapshot(size_t depth) : memory_(::open("/proc/self/mem", O_RDONLY | O_CLOEXEC)), bytes_(depth)
    {
        const std::vector<Memory_Range> stack = writable_memory("[stack]");
        if (!stack.empty())
            stackStart_ = stack.front().start;
        // A first call may bind the function lazily, which saves registers on
        // the stack: take() finds only what the calls before it left.
        ::syscall(SYS_getpid);
    }
    ~Dead_Stack_Snapshot()
    {
        explicit_bzero(bytes_.data(), bytes_.size());
        ::close(memory_);
    }
    Dead_Stack_Snapshot(const Dead_Stack_Snapshot&) = delete;
    Dead_Stack_Snapshot& operator=(const Dead_Stack_Snapshot&) = delete;

    __attribute__((noinline)) void take()
    {
        const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        const uintptr_t from = std::max(stackStart_, frame - bytes_.size());
        got_ = ::syscall(SYS_pread64, memory_, bytes_.data(), frame - from, from);
    }

    // The bytes read; none when the stack could not be read.
    size_t size() const { return got_ > 0 ? static_cast<size_t>(got_) : 0; }
    const char* bytes() const { return bytes_.data(); }

private:
    int memory_;
    std::vector<char> bytes_;
    uintptr_t stackStart_ = 0;
    long got_ = -1;
};

class PemtorApplicationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        qAddPreRoutine(startScenario);
        peer_ = new Peer_Process;
        // The thread sanitizer starts a thread of its own with the program's
        // first thread: started here, long before threads are counted.
        std::thread([] {}).join();
    }
    static void TearDownTestSuite()
    {
        delete peer_;
        peer_ = nullptr;
    }

    // The run's folders and message log are private; the test's environment
    // comes back afterwards. The folder is the runtime folder too: the
    // database socket's default place under a long TMPDIR would not fit.
    void SetUp() override
    {
        if (!folder_.why_not().empty())
            GTEST_SKIP() << folder_.why_not();
        ASSERT_FALSE(folder_.path().empty());
        for (const char* name : {"HOME", "PEMTOR_MESSAGE_LOG", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        setenv("HOME", folder_.path().c_str(), 1);
        setenv("PEMTOR_MESSAGE_LOG", messageLog().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
        // A program keeps the socket path of its first sign-in; each run here
        // stands for a program of its own, in a runtime folder of its own.
        DBConnection::socketPath.clear();
    }

    void TearDown() override
    {
        scenario.clear();
        for (const auto& [name, value] : saved_)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    std::string messageLog() const { return folder_.path() + "/messages"; }

    int run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "pemtor");
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        return Pemtor::runPemtor(static_cast<int>(arguments.size()), argv.data());
    }

    static Peer_Process* peer_;
    // Room for the database proxy's "pemtor/pemtor.sock.demo" and a later
    // one's ".N" (up to ".64").
    Short_Temp_Folder folder_{"pemtor-app-", 26};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

Peer_Process* PemtorApplicationTest::peer_ = nullptr;

TEST_F(PemtorApplicationTest, EscapeInTheDialogEndsWithOneWithoutConnecting)
{
    bool escaped = false;
    scenario = {{[] { return shownDialog() != nullptr; },
                 [&] {
                     escaped = true;
                     QTest::keyClick(shownDialog(), Qt::Key_Escape);
                 }}};
    EXPECT_EQ(run({std::string("address=") + silentAddress}), 1);
    EXPECT_TRUE(escaped);
    EXPECT_TRUE(fileLines(messageLog()).empty()) << "no sign-in was tried";
}

TEST_F(PemtorApplicationTest, AWrongPasswordKeepsTheDialogAndTheRunEndsWhenTheWindowCloses)
{
    ASSERT_TRUE(peer_->ready());
    const int threadsBefore = threadCount();
    struct
    {
        bool visible = false;
        bool enabled = false;
        QString password;
        std::vector<std::string> boxes;
        QString title;
    } seen;
    scenario = {
        {[] { return shownDialog() != nullptr; },
         [&] {
             Pemtor::ConnectDialog* dialog = shownDialog();
             dialog->_loginNameEdit->setText("demo");
             dialog->_passwordEdit->setText("wrong");
             QTest::mouseClick(dialog->_okButton, Qt::LeftButton);
             seen.visible = dialog->isVisible();
             seen.enabled = dialog->isEnabled();
             seen.password = dialog->password();
             seen.boxes = fileLines(messageLog());
             dialog->_passwordEdit->setText("demo");
             QTest::mouseClick(dialog->_okButton, Qt::LeftButton);
         }},
        {[] { return shownWindow() != nullptr; },
         [&] {
             seen.title = shownWindow()->windowTitle();
             shownWindow()->close();
         }},
    };
    peer_->output().read_available();
    const size_t peerLinesBefore = peer_->output().lines().size();

    EXPECT_EQ(run({"address=" + peer_->address()}), 0);

    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.enabled);
    EXPECT_EQ(seen.password, "wrong");
    EXPECT_EQ(seen.boxes, std::vector<std::string>{"critical\tInvalid password. Please correct it and try again."});
    EXPECT_EQ(seen.title.toStdString(), "Automatic recording - demo [" + peer_->address() + "]");
    EXPECT_EQ(fileLines(messageLog()).size(), 1u) << "the session ended without a box";
    peer_->output().read_available();
    const std::vector<std::string>& peerLines = peer_->output().lines();
    const auto logouts =
        std::count_if(peerLines.begin() + static_cast<std::ptrdiff_t>(peerLinesBefore), peerLines.end(),
                      [](const std::string& line) { return line.rfind("logout ", 0) == 0; });
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(threadCount(), threadsBefore) << "a network or notification thread is left";
}

// "config.ini" is read once, at the start: before any window shows, the
// network layer and the transcript view have their values from that reading,
// and a change to the file afterwards reaches neither.
TEST_F(PemtorApplicationTest, TheStartReadsConfigIniOnceForAllItsUsers)
{
    const std::string config = folder_.path() + "/config.ini";
    std::ofstream(config) << "[Net]\nQJNTimeQuantum=17\n[Pemtor]\nMaxTranscriptBytes=1234\n";
    struct
    {
        int quantum = 0;
        int64_t limit = 0;
    } seen;
    scenario = {{[] { return shownDialog() != nullptr; },
                 [&] {
                     std::ofstream(config) << "[Net]\nQJNTimeQuantum=99\n[Pemtor]\nMaxTranscriptBytes=99\n";
                     seen.quantum = QJN_Net_Settings::time_quantum_ms();
                     seen.limit = Pemtor::maxTranscriptBytes();
                     QTest::keyClick(shownDialog(), Qt::Key_Escape);
                 }}};
    {
        const Working_Folder there(folder_.path());
        EXPECT_EQ(run({std::string("address=") + silentAddress}), 1);
    }
    EXPECT_EQ(seen.quantum, 17);
    EXPECT_EQ(seen.limit, 1234);
    // A later start sets the limit from its own reading, but keeps a quantum
    // that its config.ini does not set.
    QJN_Net_Settings::set_time_quantum_ms(QJN_Net_Settings::default_time_quantum_ms);
}

// A sign-in that fails on the database's schema keeps its database
// connection until the next attempt, whose sign-in signs the failed session
// out: the connection goes first, with its goodbye, and so it does at the
// end. The database counts no aborted connection.
TEST_F(PemtorApplicationTest, ARetriedSignInClosesTheEarlierDatabaseConnectionFirst)
{
    ASSERT_TRUE(peer_->ready());
    ASSERT_EQ(peer_->ask_database("UPDATE messagerecording.version SET Version = 111"), "");
    const int abortedBefore = peer_->aborted_connections();
    ASSERT_GE(abortedBefore, 0);
    struct
    {
        std::vector<std::string> boxes;
        bool oneConnectionLeft = false;
        int abortedAfterRetry = -1;
    } seen;
    scenario = {{[] { return shownDialog() != nullptr; },
                 [&] {
                     Pemtor::ConnectDialog* dialog = shownDialog();
                     dialog->_loginNameEdit->setText("demo");
                     for (int attempt = 0; attempt < 2; ++attempt)
                     {
                         dialog->_passwordEdit->setText("demo");
                         QTest::mouseClick(dialog->_okButton, Qt::LeftButton);
                     }
                     seen.boxes = fileLines(messageLog());
                     // The second attempt's connection stays; the first's is gone once alone.
                     seen.oneConnectionLeft = QTest::qWaitFor([] { return peer_->viewer_connections() == 1; }, 20000);
                     seen.abortedAfterRetry = peer_->aborted_connections();
                     QTest::keyClick(dialog, Qt::Key_Escape);
                 }}};

    EXPECT_EQ(run({"address=" + peer_->address()}), 1);

    const std::string incompatible =
        "critical\tThe version of the Pemtor you are running is incompatible with the recording database version 111";
    EXPECT_EQ(seen.boxes.size(), 2u);
    for (const std::string& box : seen.boxes)
        EXPECT_EQ(box.rfind(incompatible, 0), 0u) << box;
    EXPECT_TRUE(seen.oneConnectionLeft);
    EXPECT_EQ(seen.abortedAfterRetry, abortedBefore);
    EXPECT_TRUE(QTest::qWaitFor([] { return peer_->viewer_connections() == 0; }, 20000));
    EXPECT_EQ(peer_->aborted_connections(), abortedBefore);
    EXPECT_EQ(peer_->ask_database("UPDATE messagerecording.version SET Version = 112"), "");
}

// A tunnel lost while the window shows (not while the sign-in runs, which
// would fail the sign-in instead). An end on an error fails the run.
TEST_F(PemtorApplicationTest, ALostConnectionIsToldAndTheRunEndsWithOne)
{
    ASSERT_TRUE(peer_->ready());
    scenario = {{[] { return shownWindow() != nullptr; }, [] { peer_->command("fault drop-tunnel pemtor:demo"); }}};
    EXPECT_EQ(run({"address=" + peer_->address(), "login=demo", "password=demo"}), 1);
    EXPECT_EQ(fileLines(messageLog()),
              std::vector<std::string>{"critical\tConnection with QJ system lost.\\nPlease try to rerun the automatic "
                                       "recording viewer after a while."});
}

// The test peer's copy of the users, with the password of "demo" replaced.
// Written a character at a time, so that no buffer of the test holds the
// password and no wipe is called: the program's first call of explicit_bzero
// is then its first in this process too, bound there as in the program.
void setDemoPassword(const std::string& usersFile, const Masked_Secret& password)
{
    std::ifstream file(usersFile);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string entry = R"("login": "demo", "password": ")";
    const size_t at = text.find(entry);
    const size_t end = text.find('"', at + entry.size());
    ASSERT_NE(end, std::string::npos) << "no password of demo in " << usersFile;
    const int out = ::open(usersFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool written = ::write(out, text.data(), at + entry.size()) == static_cast<ssize_t>(at + entry.size());
    for (size_t i = 0; i < password.size(); ++i)
    {
        const char c = password.clear(i);
        written = ::write(out, &c, 1) == 1 && written;
    }
    written = ::write(out, text.data() + end, text.size() - end) == static_cast<ssize_t>(text.size() - end) && written;
    ::close(out);
    EXPECT_TRUE(written) << usersFile;
}

// The password given on the command line leaves no copy in memory once it has
// served, in UTF-8 or UTF-16, whole or in part: not on the stack below the
// point where the program takes it from the command line (a function's first
// call through a lazily bound symbol used to save the registers there, the
// password's last characters among them), and neither on the stack nor
// anywhere else writable, freed memory included, when the window shows after
// the sign-in.
TEST_F(PemtorApplicationTest, TheCommandLinePasswordLeavesNoCopyInMemory)
{
    // As long as the one seen, whose last 12 characters were left: a piece is
    // the 8 characters that a vector register holds.
    const Masked_Secret password(18, 8);
    Peer_Process peer([&](const std::string& data) { setDemoPassword(data + "/users.json", password); });
    ASSERT_TRUE(peer.ready());
    std::string passwordArgument = "password=";
    passwordArgument.reserve(passwordArgument.size() + password.size());
    for (size_t i = 0; i < password.size(); ++i)
        passwordArgument.push_back(password.clear(i));
    std::vector<std::string> arguments{"pemtor", "address=" + peer.address(), "login=demo"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(passwordArgument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    struct
    {
        bool windowShown = false;
        std::string onTheStack;
        std::string elsewhere;
    } seen;
    scenario = {{[] { return shownWindow() != nullptr; },
                 [&] {
                     seen.windowShown = true;
                     // From another thread, while this one waits: its stack is
                     // read as it stands, below its pointer too.
                     std::thread([&] {
                         seen.onTheStack = password.piece_in(writable_memory("[stack]"));
                         seen.elsewhere = password.piece_in(writable_memory());
                     }).join();
                     shownWindow()->close();
                 }}};

    // As main() does it. The snapshot goes (wiped) before the run: the search
    // at the window would find what it holds.
    QString taken;
    {
        Dead_Stack_Snapshot afterTaking(size_t{1} << 16);
        taken = Pemtor::takePasswordArgument(argc, argv.data());
        afterTaking.take();
        EXPECT_GT(afterTaking.size(), 0u);
        EXPECT_EQ(password.piece_in(afterTaking.bytes(), afterTaking.size()), "");
    }
    EXPECT_EQ(Pemtor::runPemtor(argc, argv.data(), std::move(taken)), 0);

    EXPECT_TRUE(seen.windowShown);
    EXPECT_EQ(seen.onTheStack, "");
    EXPECT_EQ(seen.elsewhere, "");
}

struct SignalPhase
{
    const char* name;
    bool (*reached)();
    bool signsIn;
};

// Each termination signal with its default action for the test's time, as
// a program started from a terminal has it: under nohup SIGHUP comes in
// ignored, and the run rightly keeps it so.
class DefaultTerminationActions
{
public:
    DefaultTerminationActions()
    {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(numbers); ++i)
            ::sigaction(numbers[i], &action, &saved_[i]);
    }
    ~DefaultTerminationActions()
    {
        for (size_t i = 0; i < std::size(numbers); ++i)
            ::sigaction(numbers[i], &saved_[i], nullptr);
    }
    DefaultTerminationActions(const DefaultTerminationActions&) = delete;
    DefaultTerminationActions& operator=(const DefaultTerminationActions&) = delete;

    static constexpr int numbers[] = {SIGINT, SIGTERM, SIGHUP};

private:
    struct sigaction saved_[std::size(numbers)];
};

// A signal while the log-in dialog or the window shows ends the run the way
// closing the window does: through the event loop, the session signed out
// when there was one, nothing told, exit 0, and the run's temporary folder
// gone.
TEST_F(PemtorApplicationTest, EachTerminationSignalEndsTheRunAsClosingTheWindowDoes)
{
    ASSERT_TRUE(peer_->ready());
    const DefaultTerminationActions defaultActions;
    const SignalPhase phases[] = {
        {"log-in dialog", [] { return shownDialog() != nullptr; }, false},
        {"window", [] { return shownWindow() != nullptr; }, true},
    };
    for (const SignalPhase& phase : phases)
    {
        for (const int signalNumber : DefaultTerminationActions::numbers)
        {
            SCOPED_TRACE(std::string(phase.name) + ", signal " + std::to_string(signalNumber));
            std::filesystem::remove(messageLog());
            bool raised = false;
            scenario = {{phase.reached, [&raised, signalNumber] { raised = ::raise(signalNumber) == 0; }}};
            peer_->output().read_available();
            const size_t peerLinesBefore = peer_->output().lines().size();

            const std::vector<std::string> arguments =
                phase.signsIn ? std::vector<std::string>{"address=" + peer_->address(), "login=demo", "password=demo"}
                              : std::vector<std::string>{std::string("address=") + silentAddress};
            EXPECT_EQ(run(arguments), 0);

            EXPECT_TRUE(raised);
            EXPECT_TRUE(fileLines(messageLog()).empty());
            EXPECT_TRUE(std::filesystem::is_empty(folder_.path() + "/.Yorvel/Temp"));
            peer_->output().read_available();
            const std::vector<std::string>& peerLines = peer_->output().lines();
            EXPECT_EQ(std::count_if(peerLines.begin() + static_cast<std::ptrdiff_t>(peerLinesBefore), peerLines.end(),
                                    [](const std::string& line) { return line.rfind("logout ", 0) == 0; }),
                      phase.signsIn ? 1 : 0);
        }
    }
}

} // namespace
