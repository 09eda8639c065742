/*
 * Checks that both bool values become lower-case words, compared as C strings.
 */
#include "support/debug_text.h"

#include <gtest/gtest.h>

TEST(DebugTextTest, BoolIsWrittenAsAWord)
{
    EXPECT_STREQ("true", toDebugText(true));
    EXPECT_STREQ("false", toDebugText(false));
}
