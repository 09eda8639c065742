/*
 * Checks how the untyped pointer vector grows, fills, compacts and fails, then which elements the
 * typed ESL_Pointer_Vector destroys. Removing leaves a null in the slot instead of shifting the
 * rest; insert and compact then work on those nulls. The untyped tests use the addresses in slot
 * merely as distinct values, while the typed ones count destructor calls through Tracked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "esl/esl_pointer_vector.h"

namespace {

int slot[8];

TEST(EslPointerVector, CapacityGrowsByADoublingStep)
{
    ESL_Void_Pointer_Vector v(16);
    std::vector<size_t> capacities;
    for (int i = 0; i < 500; ++i)
    {
        EXPECT_EQ(size_t(i), v.push_back(&slot[0]));
        if (capacities.empty() || capacities.back() != v.capacity())
            capacities.push_back(v.capacity());
    }
    // The steps are 32, 64, 128, 256 and 512: 16 + 32 = 48, 48 + 64 = 112, and so on. The 497th
    // push finds 496 slots full and takes the last step to 1008.
    EXPECT_EQ((std::vector<size_t>{16, 48, 112, 240, 496, 1008}), capacities);
    EXPECT_EQ(500u, v.size());
}

TEST(EslPointerVector, InsertReusesTheFirstNullSlot)
{
    ESL_Void_Pointer_Vector v;
    v.push_back(&slot[0]);
    v.push_back(&slot[1]);
    v.push_back(&slot[2]);
    v.remove(&slot[1]);
    EXPECT_EQ(nullptr, v.get(1));
    EXPECT_EQ(1u, v.insert(&slot[3]));
    EXPECT_EQ(&slot[3], v.get(1));
    // No null is left, so insert appends at the end.
    EXPECT_EQ(3u, v.insert(&slot[4]));
}

TEST(EslPointerVector, CompactKeepsTheOrder)
{
    ESL_Void_Pointer_Vector v;
    for (int i = 0; i < 5; ++i)
        v.push_back(&slot[i]);
    v.remove(&slot[0]);
    v.remove(&slot[2]);
    v.compact();
    ASSERT_EQ(3u, v.size());
    EXPECT_EQ(&slot[1], v.get(0));
    EXPECT_EQ(&slot[3], v.get(1));
    EXPECT_EQ(&slot[4], v.get(2));
}

TEST(EslPointerVector, ReserveSetsExactlyTheAskedCapacity)
{
    ESL_Void_Pointer_Vector v;
    v.reserve(5);
    EXPECT_EQ(5u, v.capacity());
    v.push_back(&slot[0]);
    // A smaller request does not shrink the storage.
    v.reserve(3);
    EXPECT_EQ(5u, v.capacity());
    v.reserve(20);
    EXPECT_EQ(20u, v.capacity());
    EXPECT_EQ(&slot[0], v.get(0));
}

TEST(EslPointerVectorDeathTest, RemovingTwiceIsFatal)
{
    ESL_Void_Pointer_Vector v;
    v.push_back(&slot[0]);
    v.remove(&slot[0]);
    EXPECT_DEATH(v.remove(&slot[0]), "Condition: '0'");
}

TEST(EslPointerVectorDeathTest, RemovingFromAnEmptyVectorIsFatal)
{
    ESL_Void_Pointer_Vector v;
    EXPECT_DEATH(v.remove(&slot[0]), "Condition: '0'");
}

TEST(EslPointerVectorDeathTest, IndexBeyondTheSizeIsFatal)
{
    ESL_Void_Pointer_Vector v;
    v.reserve(4);
    // reserve raised the capacity only; the size is still 0.
    EXPECT_DEATH(v.get(0), "index < size_");
}

// The counter lives outside the object, so it can still be read after the delete. refcount_ starts
// at 1, for the creator's reference.
struct Tracked
{
    explicit Tracked(int* deaths) : deaths_(deaths) {}
    ~Tracked() { ++*deaths_; }
    int* deaths_;
    std::atomic<long> refcount_{1};
};

TEST(EslPointerVector, OwningVectorDestroysItsNonNullElements)
{
    int deaths = 0;
    {
        ESL_Pointer_Vector<Tracked> v;
        v.push_back(new Tracked(&deaths));
        v.push_back(nullptr);
        v.push_back(new Tracked(&deaths));
    }
    EXPECT_EQ(2, deaths);

    // kept is on the stack and must not be deleted: neither a vector told not to own nor one with
    // the null policy may destroy it.
    Tracked kept(&deaths);
    {
        ESL_Pointer_Vector<Tracked> borrowed(false);
        borrowed.push_back(&kept);
    }
    ESL_Pointer_Vector<Tracked, ESL_Null_Destroy> nulls;
    nulls.push_back(&kept);
    nulls.clear();
    EXPECT_EQ(2, deaths);
}

TEST(EslPointerVector, ReleasePolicyDeletesWithTheLastReference)
{
    int deaths = 0;
    Tracked* shared = new Tracked(&deaths);
    // With two references, the first clear leaves the object alive with 1 and the second deletes
    // it.
    shared->refcount_ = 2;
    ESL_Pointer_Vector<Tracked, ESL_Release_Destroy> v;
    v.push_back(shared);
    v.clear();
    EXPECT_EQ(0, deaths);
    EXPECT_EQ(1, shared->refcount_);
    v.push_back(shared);
    v.clear();
    EXPECT_EQ(1, deaths);
}

} // namespace
