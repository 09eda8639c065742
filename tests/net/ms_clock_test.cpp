/*
 * Checks that get_ms_clock counts milliseconds: a 20 ms sleep must show as at least 20 and under
 * 30000.
 */
#include "net/ms_clock.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(MS_Clock_Test, CountsMillisecondsForward)
{
    const ESL_INT64 start = get_ms_clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const ESL_INT64 elapsed = get_ms_clock() - start;
    EXPECT_GE(elapsed, 20);
    EXPECT_LT(elapsed, 30000);
}

} // namespace
