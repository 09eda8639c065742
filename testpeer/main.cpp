// pemtor-testpeer: plays the QJ system for the viewer's tests and demo.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "control_input.h"
#include "esl/esl_exception.h"
#include "esl/esl_object_manager.h"
#include "test_peer.h"
#include "testpeer_options.h"

namespace {

int run(const Testpeer_Options& options)
{
    Test_Peer peer(options);
    peer.start();
    std::printf("%s\n", peer.ready_line().c_str());
    std::fflush(stdout);
    // The control input: the peer runs until it ends or says "quit".
    Control_Input control(peer.notifier());
    std::string line;
    while (std::getline(std::cin, line) && control.execute(line) != Control_Input::Outcome::quit) {
    }
    peer.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Testpeer_Options options;
    std::string error;
    if (!Testpeer_Options::parse(argc, argv, &options, &error)) {
        std::fprintf(stderr, "pemtor-testpeer: %s\n%s", error.c_str(), Testpeer_Options::help_text());
        return 2;
    }
    if (options.help) {
        std::fputs(Testpeer_Options::help_text(), stdout);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    ESL_Object_Manager::init();
    int result = 1;
    try {
        result = run(options);
    } catch (const ESL_Exception& failure) {
        std::fprintf(stderr, "pemtor-testpeer: %s\n", failure.message());
    }
    ESL_Object_Manager::term();
    return result;
}
