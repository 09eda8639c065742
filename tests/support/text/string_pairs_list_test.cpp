/*
 * Checks a list of text pairs that is sorted by key and holds a key once: inserting a present key
 * replaces its value.
 */
#include "support/text/string_pairs_list.h"

#include <gtest/gtest.h>

TEST(StringPairsListTest, InsertPairSetsTheValueAndTellsWhetherTheKeyWasThere)
{
    StringPairsList list;
    const auto [added, wasThere] = list.insert_pair(QStringLiteral("b"), QStringLiteral("1"));
    EXPECT_FALSE(wasThere);
    EXPECT_EQ(added->second, "1");
    const auto [replaced, wasThereAgain] = list.insert_pair(StringPair("b", "2"));
    EXPECT_TRUE(wasThereAgain);
    EXPECT_EQ(replaced->first, "b");
    list.insert_pair(QStringLiteral("a"), QString());

    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.value(QStringLiteral("b")), "2");
    // A missing key reads as an empty text, so contains is the way to ask whether a key is there.
    EXPECT_EQ(list.value(QStringLiteral("missing")), "");
    EXPECT_TRUE(list.contains(QStringLiteral("a")));
    EXPECT_EQ(list.begin()->first, "a"); // sorted by key
    list.clear();
    EXPECT_TRUE(list.isEmpty());
}
