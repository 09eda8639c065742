// Runs a command from the event loop, where no exception may pass: whatever
// the command throws is logged and swallowed.
#pragma once

#include <functional>

#include "support/exec/functor.h"

// Returns false when the work threw; caller names the place in the log.
bool runGuarded(const std::function<void()>& work, const char* caller);

inline bool executeGuarded(const functor::Command<void>& command, const char* caller)
{
    return runGuarded([&command] { command.execute(); }, caller);
}
