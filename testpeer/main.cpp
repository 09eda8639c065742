// pemtor-testpeer: plays the QJ system for the viewer's tests and demo.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "control_input.h"
#include "esl/esl_exception.h"
#include "esl/esl_object_manager.h"
#include "test_peer.h"
#include "testpeer_options.h"

namespace {

// Where the run is: a stop signal while it serves stops the peer cleanly; at
// any other time (while it starts, or a later one while it stops) nothing
// stands between the signal and its default action, since each of those
// steps can wait for ever and a test tool must never outlive its stop.
enum class Phase
{
    starting,
    serving,
    stopping
};

std::atomic<Phase> phase{Phase::starting};
std::mutex stop_mutex;
std::condition_variable stop_requested;
bool stop_asked = false;

// SIGINT and SIGTERM, but one ignored from the start (nohup, a background
// job) stays ignored.
sigset_t stop_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : {SIGINT, SIGTERM})
    {
        struct sigaction action;
        if (sigaction(number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
            sigaddset(&set, number);
    }
    return set;
}

// Ends the process as the signal's default action does.
[[noreturn]] void end_by(int number)
{
    signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);
}

// Wakes the main thread to stop the peer; false when it does not serve. The
// switch from serving to stopping is one exchange, so a signal at the moment
// the serving begins either stops the peer or ends it: never neither.
bool stop_serving()
{
    Phase serving = Phase::serving;
    if (!phase.compare_exchange_strong(serving, Phase::stopping))
        return false;
    std::lock_guard<std::mutex> lock(stop_mutex);
    stop_asked = true;
    stop_requested.notify_one();
    return true;
}

// One event often sends its signal twice (timeout signals the peer and then
// its process group): the signals this soon after the one that stopped the
// peer are copies of that request.
constexpr std::chrono::milliseconds same_request{500};

// Takes every stop signal for the whole process: every other thread blocks
// them.
void take_signals(sigset_t signals)
{
    std::optional<std::chrono::steady_clock::time_point> stopped_at;
    for (;;)
    {
        int number = 0;
        if (sigwait(&signals, &number) != 0)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (stop_serving())
            stopped_at = now;
        else if (!stopped_at || now - *stopped_at >= same_request)
            end_by(number);
    }
}

// Runs the commands of standard input; "quit" stops the peer. The end of
// the input leaves it running, so it can serve from the background.
void read_commands(Control_Input& control, std::mutex& busy)
{
    std::string line;
    while (std::getline(std::cin, line))
    {
        std::lock_guard<std::mutex> lock(busy);
        // Not through SIGTERM: the command stops the peer even where that
        // signal is ignored.
        if (control.execute(line) == Control_Input::Outcome::quit)
        {
            stop_serving();
            return;
        }
    }
}

int run(const Testpeer_Options& options)
{
    Test_Peer peer(options);
    peer.start();
    // Serving from here, before the ready line: a signal sent as soon as that
    // line is read stops the peer cleanly. One that comes before the main
    // thread waits for it still does, once the line is out; a later one ends
    // the peer, should that line's write wait.
    phase = Phase::serving;
    Control_Input control(peer);
    // Held by a command in progress, and until the ready line is out, so no
    // command's output comes before it; kept once the peer stops, so the
    // reader (left blocked in its read) runs nothing more.
    static std::mutex busy;
    std::unique_lock<std::mutex> starting(busy);
    std::thread(read_commands, std::ref(control), std::ref(busy)).detach();
    // Only now is the start-up complete, the command reader included: what
    // a test counts from the ready line on stays as it is while the peer idles.
    std::printf("%s\n", peer.ready_line().c_str());
    std::fflush(stdout);
    starting.unlock();
    {
        std::unique_lock<std::mutex> lock(stop_mutex);
        stop_requested.wait(lock, [] { return stop_asked; });
    }
    busy.lock();
    peer.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Every thread made from here on inherits the block, so only the signal
    // thread takes them; it runs before anything that can wait.
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(take_signals, signals).detach();
    Testpeer_Options options;
    std::string error;
    if (!Testpeer_Options::parse(argc, argv, &options, &error))
    {
        std::fprintf(stderr, "pemtor-testpeer: %s\n%s", error.c_str(), Testpeer_Options::help_text());
        return 2;
    }
    if (options.help)
    {
        std::fputs(Testpeer_Options::help_text(), stdout);
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);
    // A download allocates and frees a block's buffers and its channel's
    // chunks many times a second: freed memory stays with the process instead
    // of going back to the kernel at each block (a madvise or an munmap on
    // the network thread every time).
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ESL_Object_Manager::init();
    int result = 1;
    try
    {
        result = run(options);
    }
    catch (const ESL_Exception& failure)
    {
        std::fprintf(stderr, "pemtor-testpeer: %s\n", failure.message());
    }
    ESL_Object_Manager::term();
    return result;
}
