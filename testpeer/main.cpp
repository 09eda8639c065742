// pemtor-testpeer: plays the QJ system for the viewer's tests and demo.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "control_input.h"
#include "esl/esl_exception.h"
#include "esl/esl_object_manager.h"
#include "test_peer.h"
#include "testpeer_options.h"

namespace {

sigset_t stop_signals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Runs the commands of standard input; "quit" stops the peer. The end of
// the input leaves it running, so it can serve from the background.
void read_commands(Control_Input& control, std::mutex& busy)
{
    std::string line;
    while (std::getline(std::cin, line))
    {
        std::lock_guard<std::mutex> lock(busy);
        if (control.execute(line) == Control_Input::Outcome::quit)
        {
            kill(getpid(), SIGTERM);
            return;
        }
    }
}

int run(const Testpeer_Options& options)
{
    Test_Peer peer(options);
    peer.start();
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
    const sigset_t signals = stop_signals();
    int received = 0;
    sigwait(&signals, &received);
    busy.lock();
    peer.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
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
    // Every thread inherits the block; only sigwait in run() takes them.
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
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
