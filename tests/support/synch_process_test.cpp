/*
 * Runs short commands through SynchProcess and checks that run() returns just the standard output
 * of that command, or an empty text when nothing could be started.
 */
#include "support/synch_process.h"

#include <gtest/gtest.h>

namespace {

TEST(SynchProcessTest, ReturnsTheOutputOfEachRunAlone)
{
    SynchProcess process;
    // One object serves all three runs, so output kept from an earlier run would show up.
    EXPECT_EQ(process.run("printf abc"), "abc");
    // Bytes above 127 come back as Latin-1 characters.
    EXPECT_EQ(process.run("printf \"%s\\n\\351\" \"x y\""), QString("x y\n") + QChar(0xE9));
    EXPECT_EQ(process.run("sh -c \"printf out; printf err >&2\""), "out");
}

TEST(SynchProcessTest, ACommandThatCannotStartGivesNothingAtOnce)
{
    SynchProcess process;
    for (const char* commandLine : {"/nonexistent/program --flag", "", "   "})
        EXPECT_EQ(process.run(commandLine), "") << commandLine;
}

} // namespace
