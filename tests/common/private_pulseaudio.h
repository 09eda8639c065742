// A private PulseAudio server with a null sink "testsink", its socket, cookie
// and state in a folder of its own, for the sound tests that play through the
// default device. It goes with the object, or with the test program however
// it ends, killed too, also while it starts.
#pragma once

#include <string>

#include "common/exit_guard.h"

class Private_PulseAudio
{
public:
    // Points this process's PulseAudio clients (XDG_RUNTIME_DIR, HOME,
    // PULSE_SERVER) at the server. Waits up to 30 s for it to answer.
    Private_PulseAudio();
    Private_PulseAudio(const Private_PulseAudio&) = delete;
    Private_PulseAudio& operator=(const Private_PulseAudio&) = delete;

    bool running() const { return running_; }
    const std::string& folder() const { return folder_; }

private:
    Exit_Guard guard_;
    std::string folder_;
    bool running_ = false;
};
