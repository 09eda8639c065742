/*
 * Checks that ESL_Pointers deletes what it holds on reset and at the end of its scope, hands it
 * over on release, and stops the program when dereferenced while empty.
 */
#include <gtest/gtest.h>

#include "esl/esl_pointers.h"

namespace {

struct Base
{
    virtual ~Base() = default;
    int value = 7;
};

struct Derived : Base
{
    explicit Derived(int* deaths) : deaths_(deaths) {}
    ~Derived() override { ++*deaths_; }
    int* deaths_;
};

TEST(EslPointers, DeletesThroughTheVirtualDestructor)
{
    int deaths = 0;
    {
        ESL_Pointers<Base> p(new Derived(&deaths));
        EXPECT_EQ(7, p->value);
        p.reset(new Derived(&deaths));
        EXPECT_EQ(1, deaths);
    }
    EXPECT_EQ(2, deaths);

    ESL_Pointers<Base> q(new Derived(&deaths));
    // release empties the holder without deleting, so the caller must delete the object.
    Base* released = q.release();
    EXPECT_EQ(nullptr, q.get());
    delete released;
    EXPECT_EQ(3, deaths);
}

TEST(EslPointersDeathTest, ReadingAnEmptyHolderIsFatal)
{
    ESL_Pointers<Base> empty;
    EXPECT_EQ(nullptr, empty.get());
    // get may return null, but -> and * may not.
    EXPECT_DEATH((void)empty->value, "Condition: 'get\\(\\)'");
    EXPECT_DEATH((void)(*empty).value, "Condition: 'get\\(\\)'");
}

} // namespace
