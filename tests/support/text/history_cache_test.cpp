/*
 * Checks a bounded list of texts kept with the most recent first: how insertion changes order and
 * size, when two texts count as the same, and what copying and assignment carry over. cacheWith
 * inserts its texts from left to right, so the last one named comes first in keys() and the
 * expected lists read backwards. setKeys works the other way round and keeps the order it is
 * given.
 */
#include "support/text/history_cache.h"

#include <gtest/gtest.h>

namespace {

QStringList list(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result.append(QString::fromLatin1(text));
    return result;
}

HistoryCache cacheWith(int maxCount, bool caseSensitive, std::initializer_list<const char*> inserted)
{
    HistoryCache cache(maxCount, caseSensitive);
    for (const char* text : inserted)
        cache.insert(QString::fromLatin1(text));
    return cache;
}

} // namespace

TEST(HistoryCacheTest, KeepsTheMostRecentUpToTheMaximum)
{
    HistoryCache cache = cacheWith(3, true, {"a", "b", "c", "d"});
    EXPECT_EQ(list({"d", "c", "b"}), cache.keys());
    EXPECT_EQ(3, cache.count());

    // Inserting a present text only moves it to the front.
    EXPECT_TRUE(cache.insert(QStringLiteral("b")));
    EXPECT_EQ(list({"b", "d", "c"}), cache.keys());
    EXPECT_EQ(QStringLiteral("b"), cache.mostRecent());
}

TEST(HistoryCacheTest, CaseSensitivityDecidesWhatIsPresent)
{
    HistoryCache insensitive = cacheWith(5, false, {"Berlin", "Paris", "BERLIN"});
    // "BERLIN" matches the stored "Berlin", which moves ahead of "Paris" but keeps its first
    // spelling.
    EXPECT_EQ(list({"Berlin", "Paris"}), insensitive.keys());
    EXPECT_TRUE(insensitive.remove(QStringLiteral("paris")));
    EXPECT_EQ(list({"Berlin"}), insensitive.keys());

    HistoryCache sensitive = cacheWith(5, true, {"Berlin", "Paris", "BERLIN"});
    EXPECT_EQ(list({"BERLIN", "Paris", "Berlin"}), sensitive.keys());
    EXPECT_FALSE(sensitive.remove(QStringLiteral("paris")));
}

TEST(HistoryCacheTest, SetKeysPutsTheListsFirstTextFirst)
{
    HistoryCache cache = cacheWith(3, true, {"old"});
    cache.setKeys(list({"a", "b", "a", "c", "d", "e"}));
    // Inserted from the last: e, d, c, a, b, a; the oldest fall out.
    EXPECT_EQ(list({"a", "b", "c"}), cache.keys());
}

TEST(HistoryCacheTest, EmptyCacheAndShrinking)
{
    HistoryCache cache(4);
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_TRUE(cache.mostRecent().isNull());
    EXPECT_EQ(HistoryCache::kDefaultMaxCount, HistoryCache().maxCount());

    cache.setKeys(list({"a", "b", "c", "d"}));
    cache.setMaxCost(2);
    EXPECT_EQ(2, cache.maxCount());
    // Shrinking drops texts from the old end, here "d" and then "c".
    EXPECT_EQ(list({"a", "b"}), cache.keys());

    cache.setMaxCost(0);
    EXPECT_TRUE(cache.isEmpty());
    // With a maximum of zero nothing can be kept, and insert reports that by returning false.
    EXPECT_FALSE(cache.insert(QStringLiteral("x")));
    EXPECT_TRUE(cache.isEmpty());

    HistoryCache full = cacheWith(3, true, {"a", "b"});
    full.clear();
    EXPECT_TRUE(full.isEmpty());
    EXPECT_EQ(3, full.maxCount());
}

TEST(HistoryCacheTest, CopiesTakeCountAndTextsButAreCaseSensitive)
{
    const HistoryCache original = cacheWith(2, false, {"a", "b", "c"});
    HistoryCache copy(original);
    EXPECT_EQ(2, copy.maxCount());
    EXPECT_EQ(list({"c", "b"}), copy.keys());
    // The two are equal although only the original ignores case, so equality leaves case
    // sensitivity out.
    EXPECT_TRUE(copy == original);

    copy.insert(QStringLiteral("C"));
    // To the copy "C" is a new text, so it pushes out "b". Had the copy ignored case, "c" would
    // only have moved to the front.
    EXPECT_EQ(list({"C", "c"}), copy.keys());
    EXPECT_FALSE(copy == original);

    HistoryCache assigned(10, false);
    assigned.insert(QStringLiteral("z"));
    assigned = cacheWith(3, true, {"y", "x"});
    EXPECT_EQ(3, assigned.maxCount());
    EXPECT_EQ(list({"x", "y"}), assigned.keys());
    // The assigned cache keeps its own case sensitivity.
    assigned.insert(QStringLiteral("Y"));
    // "Y" matches the stored "y" and moves it forward. A case-sensitive cache would have held
    // three texts, since the maximum is 3.
    EXPECT_EQ(list({"y", "x"}), assigned.keys());

    HistoryCache& self = assigned;
    assigned = self;
    // An assignment that emptied its target before reading the source would lose the texts here.
    EXPECT_EQ(list({"y", "x"}), assigned.keys());
    EXPECT_TRUE(assigned == self);
}
