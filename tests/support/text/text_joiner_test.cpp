/*
 * Checks that null and empty pieces leave no stray separator when texts are joined one by one.
 */
#include "support/text/text_joiner.h"

#include <gtest/gtest.h>

TEST(TextJoinerTest, EmptyPiecesAreSkippedAndTheSeparatorGoesBetweenTheRest)
{
    TextJoiner joiner(QStringLiteral(", "));
    EXPECT_EQ(joiner.text(), "");
    joiner.add(QString());
    joiner.add(QStringLiteral("a"));
    joiner.add(QStringLiteral(""));
    joiner.add(QStringLiteral("b"));
    EXPECT_EQ(joiner.text(), "a, b");
}
