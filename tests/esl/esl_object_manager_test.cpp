/*
 * Exercises the start and stop counting of ESL_Object_Manager and the queue of functions it runs
 * as it stops. The tests share one manager: they expect it running on entry and leave it running
 * for the next. The functions below append a digit to a shared string or throw, so the string
 * shows which ran and in what order.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "esl/esl_exception.h"
#include "esl/esl_object_manager.h"

namespace {

std::string ran;

void first()
{
    ran += '1';
}
void second()
{
    ran += '2';
}
void third()
{
    ran += '3';
}
void throws_esl()
{
    throw ESL_Exception("%s", "closing failed");
}
void throws_other()
{
    throw std::runtime_error("other");
}

TEST(EslObjectManager, CountsInitAndTerm)
{
    ESL_Object_Manager::init();
    ESL_Object_Manager::term();
    EXPECT_TRUE(ESL_Object_Manager::active());
    EXPECT_NE(nullptr, ESL_Object_Manager::instance());

    // The manager was running before the test, so the pair above only went up and back; this term
    // takes the last count and stops it.
    ESL_Object_Manager::term();
    EXPECT_FALSE(ESL_Object_Manager::active());
    ESL_Object_Manager::init();
    EXPECT_TRUE(ESL_Object_Manager::active());
}

TEST(EslObjectManager, ExitQueueRunsLastInFirstOutPastFailures)
{
    // Start from a fresh manager, so that the 5 items reported below are this test's own.
    ESL_Object_Manager::term();
    ESL_Object_Manager::init();
    ran.clear();
    ESL_Object_Manager::add_exit_func(first);
    ESL_Object_Manager::add_exit_func(throws_other);
    ESL_Object_Manager::add_exit_func(second);
    ESL_Object_Manager::add_exit_func(throws_esl);
    ESL_Object_Manager::add_exit_func(third);

    testing::internal::CaptureStderr();
    ESL_Object_Manager::term();
    std::string err = testing::internal::GetCapturedStderr();
    ESL_Object_Manager::init();

    EXPECT_EQ("321", ran);
    EXPECT_NE(std::string::npos, err.find("ESL_Object_Manager is stopping, (exit queue: 5 items) ...\n")) << err;
    size_t esl = err.find("ESL_Exception during at_exit_func: 'closing failed'\n");
    size_t other = err.find("Unknown exception during at_exit_func\n");
    EXPECT_NE(std::string::npos, esl) << err;
    EXPECT_NE(std::string::npos, other) << err;
    // throws_esl was added after throws_other, so it runs and reports first.
    EXPECT_LT(esl, other);
}

TEST(EslObjectManager, ExitQueueGrowsPastItsFirstStep)
{
    ESL_Object_Manager::term();
    ESL_Object_Manager::init();
    ran.clear();
    // The same function may be queued repeatedly: 40 entries give 40 calls.
    for (int i = 0; i < 40; ++i)
        ESL_Object_Manager::add_exit_func(first);
    ESL_Object_Manager::term();
    ESL_Object_Manager::init();
    EXPECT_EQ(std::string(40, '1'), ran);
}

TEST(EslObjectManagerDeathTest, NeedsARunningManager)
{
    // The statement runs in a child process, so its term leaves this process's manager running.
    EXPECT_DEATH(
        {
            ESL_Object_Manager::term();
            ESL_Object_Manager::add_exit_func(first);
        },
        "active\\(\\)");
    EXPECT_DEATH(
        {
            ESL_Object_Manager::term();
            ESL_Object_Manager::instance();
        },
        "Condition: 'instance_'");
}

} // namespace
