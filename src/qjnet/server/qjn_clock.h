// The millisecond clock of the tunnels' time-outs and heartbeats: the
// monotonic clock, replaceable by tests that need to pass 5 or 30 s at once.
#pragma once

#include "esl/esl_types.h"

namespace QJN_Clock {

using Source = ESL_INT64 (*)();

ESL_INT64 now_ms();
// Null restores the monotonic clock.
void set_source(Source source);

} // namespace QJN_Clock
