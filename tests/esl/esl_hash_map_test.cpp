/*
 * Checks the hash map and set templates: how many buckets they allocate, how a key becomes a
 * bucket index, who deletes the values, and in what order nodes are found and walked. Integer keys
 * are multiplied and shifted, so their buckets can be computed by hand and compared with
 * bucket_of(). The iterator test builds on this: it predicts the whole walk from bucket_of() and
 * the rule that a new node goes to the front of its chain.
 */
#include <gtest/gtest.h>

#include <vector>

#include "esl/esl_hash_map.h"

namespace {

TEST(EslHashMap, BucketCountIsThePowerOfTwoAboveTheExpectedCountPlusAFifth)
{
    // The fifth is rounded down and the power of two must exceed the sum: 106 + 21 = 127 gives
    // 128, but 107 + 21 = 128 already gives 256.
    struct Case
    {
        size_t expected, buckets;
    } cases[] = {{0, 128}, {100, 128}, {32, 64}, {1, 2}, {5, 8}, {106, 128}, {107, 256}};
    for (const Case& c : cases)
    {
        ESL_Hash_Set<int> set(c.expected);
        EXPECT_EQ(c.buckets, set.bucket_count()) << c.expected;
    }
}

TEST(EslHashMap, BucketIsTheTopBitsOfTheMultipliedKey)
{
    ESL_Hash_Set<int> set(0);
    EXPECT_EQ(0u, set.bucket_of(0));
    EXPECT_EQ(79u, set.bucket_of(1));
    // Signed keys are sign-extended: -1 is 2^64 - 1, whose product is -multiplier.
    EXPECT_EQ(size_t((0 - ESL_HASH_MULTIPLIER) >> 57), set.bucket_of(-1));

    // An unsigned 32-bit key is widened to 2^32 - 1, not to 2^64 - 1 like the int -1. The shift by
    // 57 leaves the 7 bits that index 128 buckets.
    ESL_Hash_Set<ESL_UINT32> unsigned_set(0);
    EXPECT_EQ(size_t((0xFFFFFFFFULL * ESL_HASH_MULTIPLIER) >> 57), unsigned_set.bucket_of(0xFFFFFFFFu));
}

TEST(EslHashMap, TextHashMultipliesByFiveAndAddsSignedBytes)
{
    EXPECT_EQ(0u, esl_text_hash(""));
    EXPECT_EQ(ESL_UINT64('a') * 5 + 'b', esl_text_hash("ab"));
    EXPECT_EQ(ESL_UINT64(-128), esl_text_hash("\x80"));
}

// Adds one to a shared counter when destroyed, which shows when a map deletes its value. The
// counter must outlive the object.
struct Value
{
    explicit Value(int* deaths) : deaths_(deaths) {}
    ~Value() { ++*deaths_; }
    int* deaths_;
};

TEST(EslHashMap, BindFindRemoveAndOwnership)
{
    int deaths = 0;
    {
        ESL_Hash_Map<int, Value> map(10);
        Value* a = new Value(&deaths);
        map.bind(7, a);
        map.bind(-3, new Value(&deaths));
        EXPECT_EQ(2u, map.size());
        EXPECT_EQ(a, map.find(7));
        EXPECT_EQ(nullptr, map.find(8));
        // Starts out of range: 10 expected keys give 16 buckets, so 99 cannot pass for an index
        // that find_i() stored.
        size_t bucket = 99;
        EXPECT_NE(nullptr, map.find_i(-3, &bucket));
        EXPECT_EQ(map.bucket_of(-3), bucket);

        EXPECT_TRUE(map.remove(7));
        EXPECT_EQ(1, deaths);
        EXPECT_FALSE(map.remove(7));
        EXPECT_EQ(1u, map.size());
    }
    EXPECT_EQ(2, deaths);

    // Lives on the stack, so the map built with false must not delete it; deaths has to stay at 2.
    Value borrowed(&deaths);
    {
        ESL_Hash_Map<int, Value> map(10, false);
        map.bind(1, &borrowed);
        map.clear();
        EXPECT_TRUE(map.empty());
    }
    EXPECT_EQ(2, deaths);
}

TEST(EslHashMap, NewestNodeOfABucketComesFirstAndKeysAreNotUnique)
{
    ESL_Hash_Map<int, int> map(0, false);
    int first = 1, second = 2;
    map.bind(5, &first);
    map.bind(5, &second);
    EXPECT_EQ(&second, map.find(5));
    EXPECT_TRUE(map.remove(5));
    EXPECT_EQ(&first, map.find(5));
}

TEST(EslHashMap, IteratorWalksBucketsInOrderAndChainsNewestFirst)
{
    // With 2 buckets (expected 1), a chain is certain.
    ESL_Hash_Set<int> set(1);
    std::vector<int> keys = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int k : keys)
        set.bind(k);
    // Within a bucket the keys are taken in reverse order of binding, as a chain that grows at its
    // front holds them.
    std::vector<int> expected;
    for (size_t b = 0; b < set.bucket_count(); ++b)
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            if (set.bucket_of(*it) == b)
                expected.push_back(*it);

    std::vector<int> walked;
    for (ESL_Hash_Set<int>::iterator it = set.begin(); !it.done(); it.next())
        walked.push_back(it.key());
    EXPECT_EQ(expected, walked);

    const ESL_Hash_Set<int>& const_set = set;
    size_t count = 0;
    for (ESL_Hash_Set<int>::const_iterator it = const_set.begin(); !it.done(); it.next())
        ++count;
    EXPECT_EQ(keys.size(), count);
    EXPECT_TRUE(set.contains(9));
    EXPECT_FALSE(set.contains(10));
}

TEST(EslHashMap, IteratorOfAnEmptyMapIsDone)
{
    ESL_Hash_Set<int> set;
    EXPECT_TRUE(set.begin().done());
}

struct Keyed
{
    int id;
    int hash_key() const { return id; }
};

TEST(EslHashMap, KeyCanBeReadFromTheValue)
{
    typedef esl_ptr_hash_map_node<int, Keyed, false, ESL_Null_Destroy> Node;
    // The node has room for two pointers only, so the key has to come from the value's hash_key().
    static_assert(sizeof(Node) == 2 * sizeof(void*), "no room for the key");
    ESL_Hash_Map_Base<Node> map(5);
    Keyed a{3}, b{4};
    map.bind(a.id, &a);
    map.bind(b.id, &b);
    EXPECT_EQ(&b, map.find(4));
    EXPECT_TRUE(map.remove(3));
    EXPECT_EQ(nullptr, map.find(3));
}

TEST(EslHashMap, ManyNodesOnlyLengthenTheChains)
{
    // 1000 nodes in 128 buckets make chains of nearly 8 on average; the bucket count stays as it
    // was built.
    ESL_Hash_Set<ESL_INT64> set(0);
    for (ESL_INT64 k = 0; k < 1000; ++k)
        set.bind(k * 7919);
    EXPECT_EQ(128u, set.bucket_count());
    for (ESL_INT64 k = 0; k < 1000; ++k)
        ASSERT_TRUE(set.contains(k * 7919));
    for (ESL_INT64 k = 0; k < 1000; k += 2)
        ASSERT_TRUE(set.remove(k * 7919));
    EXPECT_EQ(500u, set.size());
}

} // namespace
