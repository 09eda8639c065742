// Writes OpenSSL's per-thread error queue to the log (level 0 of
// "openssl_misc"), emptying it.
#pragma once

#include "esl/esl_string.h"

// Logs the given code (when not 0) and every queued error, each as
// "<prefix> error: <text>" or "Error: <text>". Returns the first code, 0
// when there was none.
unsigned long ossl_log_errors(unsigned long code, const char* prefix);

// Logs each queued error with the two prefixes, its source place and data, and
// returns the reasons joined by ", " (at most 255 characters); with an empty
// queue the reasons are the default text, or "???" without one.
ESL_String ossl_log_errors_prefixed(unsigned long code, const char* app_prefix_1, const char* app_prefix_2,
                                    const char* default_text);
