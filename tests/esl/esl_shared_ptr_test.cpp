/*
 * Tests reference counting with a probe that raises a caller's counter when it is destroyed, so
 * the moment the last owner lets go can be read from an int. Null pointers are checked through the
 * static record they share, and use of one through a death test.
 */
#include <gtest/gtest.h>

#include "esl/esl_shared_ptr.h"

namespace {

struct Counted
{
    explicit Counted(int* deaths) : deaths_(deaths) {}
    ~Counted() { ++*deaths_; }
    int* deaths_;
};

TEST(EslSharedPtr, LastCopyDeletesTheObject)
{
    int deaths = 0;
    {
        ESL_Shared_Ptr<Counted> a(new Counted(&deaths));
        {
            ESL_Shared_Ptr<Counted> b(a);
            EXPECT_EQ(2, a.use_count());
            EXPECT_EQ(a.get(), b.get());
        }
        EXPECT_EQ(0, deaths);
        ESL_Shared_Ptr<Counted> c(new Counted(&deaths));
        // Drops c's hold on the second object, so deaths becomes 1, and joins a on the first.
        c = a;
        EXPECT_EQ(1, deaths);
        EXPECT_EQ(2, c.use_count());
        ESL_Shared_Ptr<Counted>& same = c; // through a reference: the self-assignment is the point
        c = same;
        EXPECT_EQ(2, c.use_count());
    }
    EXPECT_EQ(2, deaths);
}

TEST(EslSharedPtr, NullPointersShareTheStaticRecord)
{
    // The record is static and may already have holders, so the test measures the change, not the
    // bare count.
    ESL_INT64 before = ESL_Shared_Ptr_Rep::null_rep_.count_;
    {
        ESL_Shared_Ptr<Counted> a;
        ESL_Shared_Ptr<Counted> b(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(before + 2, ESL_Shared_Ptr_Rep::null_rep_.count_);
    }
    EXPECT_EQ(before, ESL_Shared_Ptr_Rep::null_rep_.count_);
}

TEST(EslSharedPtrDeathTest, UsingANullPointerIsFatal)
{
    ESL_Shared_Ptr<Counted> empty;
    EXPECT_DEATH((void)empty->deaths_, "get\\(\\)");
}

} // namespace
