// The millisecond clock of time-outs and heartbeats: monotonic, so a change of
// the wall clock neither fires nor postpones them.
#pragma once

#include "esl/esl_types.h"

ESL_INT64 get_ms_clock();
