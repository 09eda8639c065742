/*
 * Turns monotonic seconds and nanoseconds into whole milliseconds: 2 s and 345678901 ns give 2345.
 */
#include "net/ms_clock.h"

#include <ctime>

ESL_INT64 get_ms_clock()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return ESL_INT64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
