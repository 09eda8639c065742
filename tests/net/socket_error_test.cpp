/*
 * Checks that Socket_Error appends the error number and the system's text to a printf-style
 * message, and that an interruption is marked by a negative code. The numbers in the texts are
 * those of Linux.
 */
#include "net/socket_error.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

TEST(Socket_Error_Test, TextAppendsTheNumberAndTheSystemText)
{
    const Socket_Error error(ETIMEDOUT, "TCP, recv: poll() %s", "timedout");
    EXPECT_EQ(error.code(), ETIMEDOUT);
    EXPECT_STREQ(error.message(), "TCP, recv: poll() timedout, error 110 (Connection timed out)");
}

TEST(Socket_Error_Test, InterruptedCodeStaysNegativeButPrintsPositive)
{
    const Socket_Error error(-EINTR, "TCP, recv: poll() failed");
    // EINTR is 4: code() keeps the sign, while the text shows the plain number.
    EXPECT_EQ(error.code(), -4);
    EXPECT_STREQ(error.message(), "TCP, recv: poll() failed, error 4 (Interrupted system call)");
}

TEST(Socket_Error_Test, FormatOnlyFormTakesErrnoAndNegatesAnInterruption)
{
    // This form reads errno when it is constructed, so errno is set right before.
    errno = ECONNRESET;
    EXPECT_EQ(Socket_Error("TCP, recv: read() failed").code(), ECONNRESET);
    errno = EINTR;
    EXPECT_EQ(Socket_Error("TCP, %s", "x").code(), -EINTR);
}

TEST(Socket_Error_Test, CaughtAsBaseKeepsTheMessage)
{
    try
    {
        throw Socket_Error(ENOTCONN, "TCP, recv, connection has been closed");
    }
    catch (const ESL_Exception& e)
    {
        EXPECT_STREQ(e.message(),
                     "TCP, recv, connection has been closed, error 107 (Transport endpoint is not connected)");
    }
}

} // namespace
