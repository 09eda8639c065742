// The RPC error throwers: the class, word and where of what they throw, the
// log line each writes, and when the back-trace is printed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/captured_log.h"
#include "esl/esl_debug_manager.h"
#include "esl/esl_exception.h"
#include "xrpc/xrpc_backtrace_throttle.h"
#include "xrpc/xrpc_errors.h"

namespace {

// Runs each error thrower through a callable and checks three channels: the exception, the text
// written to the xrpc log group, and the back-trace on standard error. expect_thrown checks the
// exception, Captured_Log gathers the log lines, and gtest's stderr capture shows whether a
// back-trace was written. Log group settings and the throttle's clock are set through static calls
// and outlast a test, so the tests that change them put them back before they end.
struct Thrower_Case
{
    std::function<void()> thrower;
    const char* word;
    const char* where;
    // Not looked at by expect_thrown. The XDR test compares it after each case, while the cases of
    // the other classes leave it empty and have their lines checked together.
    const char* log_line;
};

// Checks the class by catching it as the expected type.
template <class E>
void expect_thrown(const Thrower_Case& c)
{
    SCOPED_TRACE(c.word);
    try
    {
        // An exception of an unrelated class is not caught here, so it leaves the helper and gtest
        // reports it as a failure of the test.
        c.thrower();
        ADD_FAILURE() << "returned";
    }
    catch (const E& e)
    {
        EXPECT_STREQ(e.message(), c.word);
        EXPECT_STREQ(e.where(), c.where);
    }
}

std::vector<Thrower_Case> xdr_cases()
{
    return {
        {[] { throw_stream_underflow("W.u", 4, 2); }, "no_more_data", "W.u", "throw_stream_underflow(W.u): 4/2\n"},
        {[] { throw_stream_overflow("W.o", 8, 3); }, "stream overflow", "W.o", "throw_stream_overflow(W.o): 8/3\n"},
        {[] { throw_invalid_size("W.s", 9, 8); }, "invalid_size", "W.s", "throw_invalid_size(W.s, 9/8)\n"},
        {[] { throw_invalid_union("t_union", -3); }, "invalid_union", "t_union", "throw_invalid_union(t_union, -3)\n"},
    };
}

TEST(XRPC_Errors, XdrThrowersThrowXdrErrorsWithTheirWordAndLogLine)
{
    for (const Thrower_Case& c : xdr_cases())
    {
        Captured_Log log{{"xrpc", 0}};
        expect_thrown<XRPC_XDR_Error>(c);
        EXPECT_EQ(log.text(), c.log_line);
    }
}

TEST(XRPC_Errors, OtherThrowersThrowTheirOwnClass)
{
    // One log spans all four throws, so the comparison at the end also fixes the order of the
    // lines.
    Captured_Log log{{"xrpc", 0}};
    expect_thrown<XRPC_Communication_Error>(
        {[] { throw_comm_error("W.c", ENOTCONN); }, "communication_error", "W.c", ""});
    expect_thrown<XRPC_Out_Of_Memory>({[] { throw_out_of_memory("W.m", 2016); }, "out_of_memory", "W.m", ""});
    expect_thrown<XRPC_Internal_Error>(
        {[] { throw_internal_error("W.i", "no servant"); }, "internal_error", "W.i", ""});
    expect_thrown<XRPC_Logical_Error>({[] { throw_logical_error("W.l", "bad type"); }, "logical_error", "W.l", ""});
    const std::string expected = std::string("throw_comm_error(W.c, ") + std::to_string(ENOTCONN) + ", " +
                                 std::strerror(ENOTCONN) + ")\n" +
                                 "throw_out_of_memory(W.m, 2016)\n"
                                 "throw_internal_error(W.i: no servant)\n"
                                 "throw_logical_error(W.l: bad type)\n";
    EXPECT_EQ(log.text(), expected);
}

TEST(XRPC_Errors, SelectorErrorKeepsTheStatusAndIsAnEslException)
{
    try
    {
        throw_selector_error("W.sel", "XRPC reply error: Invalid hash", 4);
        ADD_FAILURE() << "returned";
    }
    catch (const XRPC_Selector_Error& e)
    {
        EXPECT_EQ(e.status(), 4);
        EXPECT_STREQ(e.where(), "W.sel");
        // The binding compiles only while the selector error derives publicly from ESL_Exception.
        // Its message is the fixed word, not the text passed to the thrower.
        const ESL_Exception& base = e;
        EXPECT_STREQ(base.message(), "selector_error");
    }
}

TEST(XRPC_Errors, NegatedCommErrorLogsTheSameNumberAtLevel2)
{
    const std::string line =
        std::string("throw_comm_error(W, ") + std::to_string(ENOTCONN) + ", " + std::strerror(ENOTCONN) + ")\n";
    {
        // A negated errno throws the same class, but its line needs level 2: at level 1 the log
        // stays empty.
        Captured_Log log{{"xrpc", 1}};
        EXPECT_THROW(throw_comm_error("W", -ENOTCONN), XRPC_Communication_Error);
        EXPECT_EQ(log.text(), "");
    }
    {
        Captured_Log log{{"xrpc", 2}};
        EXPECT_THROW(throw_comm_error("W", -ENOTCONN), XRPC_Communication_Error);
        EXPECT_EQ(log.text(), line);
    }
}

// Whether the thrower wrote anything to standard error (the back-trace).
bool prints_backtrace(const std::function<void()>& thrower)
{
    ::testing::internal::CaptureStderr();
    // Only XRPC errors are swallowed. Any other exception would leave the capture open, and gtest
    // allows just one stderr capture at a time.
    try
    {
        thrower();
    }
    catch (const XRPC_Error&)
    {}
    return !::testing::internal::GetCapturedStderr().empty();
}

TEST(XRPC_Errors, BacktraceIsPrintedEvenWithTheGroupOffExceptForCommErrors)
{
    XRPC_Backtrace_Throttle::set_clock(nullptr); // each kind below is then due once
    // Thrown once first, so the group exists and takes the settings below.
    EXPECT_TRUE(prints_backtrace([] { throw_logical_error("W", "first"); }));
    ESL_Debug_Group_Settings off;
    off.enabled = false;
    off.max_level = 0;
    ESL_Debug_Manager::set_group_settings("xrpc", off, true);
    // A kind that has not been thrown since the clock was set. A second logical error could be
    // held back by the throttle and would then say nothing about the group settings.
    EXPECT_TRUE(prints_backtrace([] { throw_invalid_size("W", 1, 0); }));
    EXPECT_TRUE(prints_backtrace([] { throw_comm_error("W", ENOTCONN); }));
    EXPECT_FALSE(prints_backtrace([] { throw_comm_error("W", -ENOTCONN); }));
    ESL_Debug_Manager::set_group_settings("xrpc", ESL_Debug_Group_Settings(), false);
}

ESL_INT64 fake_now_ms = 0;
ESL_INT64 fake_clock()
{
    return fake_now_ms;
}

TEST(XRPC_Errors, BacktraceOfAKindIsWrittenOncePerIntervalWithTheCountLeftOut)
{
    fake_now_ms = 1000;
    XRPC_Backtrace_Throttle::set_clock(fake_clock);
    Captured_Log log{{"xrpc", 0}};
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_THROW(throw_invalid_size("W", 9, 8), XRPC_XDR_Error);
        EXPECT_THROW(throw_logical_error("W", "bad"), XRPC_Logical_Error);
    }
    // One millisecond short of the interval the next throw is still held back. It brings the
    // traces left out to 3: two from the loop and this one.
    fake_now_ms += XRPC_Backtrace_Throttle::interval_ms - 1;
    EXPECT_THROW(throw_invalid_size("W", 9, 8), XRPC_XDR_Error);
    // Exactly one interval after the first trace the kind is due again, so the bound is inclusive.
    fake_now_ms += 1;
    EXPECT_THROW(throw_invalid_size("W", 9, 8), XRPC_XDR_Error);
    const std::string err = ::testing::internal::GetCapturedStderr();
    XRPC_Backtrace_Throttle::set_clock(nullptr);

    EXPECT_EQ(occurrences(err, "XRPC back-trace ("), 3u) << err;
    EXPECT_EQ(occurrences(err, "XRPC back-trace (invalid size; 0 of this kind"), 1u) << err;
    EXPECT_EQ(occurrences(err, "XRPC back-trace (logical error; 0 of this kind"), 1u) << err;
    EXPECT_EQ(occurrences(err, "XRPC back-trace (invalid size; 3 of this kind left out since the last one)"), 1u)
        << err;
    // Three throws in the loop and two after it: the throttle holds back traces, not log lines.
    EXPECT_EQ(occurrences(log.text(), "throw_invalid_size(W, 9/8)\n"), 5u) << "every message line stays";
}

} // namespace
