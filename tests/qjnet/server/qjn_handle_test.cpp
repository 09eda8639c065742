/*
 * Checks how integer handle ids are given out and how a handle's reference count decides when its
 * id is given back. A handle takes its id from one process-wide factory and starts with one
 * reference; the release that brings the count to 0 destroys it and frees the id. The handle test
 * compares ids only with one another, since handles made earlier in the process have already moved
 * the shared factory on.
 */
#include <climits>
#include <gtest/gtest.h>

#include "qjnet/server/qjn_handle.h"
#include "qjnet/server/qjn_handle_id_factory.h"

namespace {

class Test_Handle : public QJN_handle
{
public:
    explicit Test_Handle(bool* destroyed = nullptr) : QJN_handle(T_Mem_Local), destroyed_(destroyed) {}
    ~Test_Handle() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }
    QJN_delivery_handle* cast_QJN_delivery_handle() override { return nullptr; }

private:
    bool* destroyed_;
};

// A count that starts at 0, which no real handle has, to reach the fatal check.
class Unowned_Count : public QJN_ref_count_base
{
public:
    Unowned_Count() : QJN_ref_count_base(0) {}
};

TEST(QJN_Handle_ID_Factory, GivesIdsInOrderFromZero)
{
    QJN_Handle_ID_Factory factory;
    EXPECT_EQ(0, factory.allocate());
    EXPECT_EQ(1, factory.allocate());
    EXPECT_EQ(2, factory.allocate());
}

TEST(QJN_Handle_ID_Factory, ReleasedIdIsNotReusedBeforeTheWrap)
{
    QJN_Handle_ID_Factory factory;
    int first = factory.allocate();
    int second = factory.allocate();
    factory.release(first);
    factory.release(first); // an id not in use is ignored
    EXPECT_FALSE(factory.in_use(first));
    EXPECT_TRUE(factory.in_use(second));
    // The ids 0 and 1 were given out and 0 was freed, yet the next one is 2.
    EXPECT_EQ(second + 1, factory.allocate());
}

TEST(QJN_Handle_ID_Factory, WrapsToZeroAfterTheLargestInt)
{
    // The argument is the last id taken as given out, so the first allocation returns INT_MAX.
    QJN_Handle_ID_Factory factory(INT_MAX - 1);
    EXPECT_EQ(INT_MAX, factory.allocate());
    EXPECT_EQ(0, factory.allocate());
    EXPECT_EQ(1, factory.allocate());
}

TEST(QJN_handle, HandlesTakeConsecutiveProcessWideIdsAndGiveThemBack)
{
    QJN_Handle_ID_Factory* factory = QJN_Handle_ID_Factory::instance();
    bool destroyed = false;
    Test_Handle* a = new Test_Handle(&destroyed);
    Test_Handle* b = new Test_Handle;
    EXPECT_EQ(a->handle_id() + 1, b->handle_id());
    EXPECT_EQ(QJN_handle::T_Mem_Local, a->type());
    EXPECT_TRUE(factory->in_use(a->handle_id()));

    // Saved now, because the release that returns 0 deletes the handle.
    int a_id = a->handle_id();
    EXPECT_EQ(2, a->add_ref());
    EXPECT_EQ(1, a->release());
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(0, a->release());
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(factory->in_use(a_id));

    Test_Handle* c = new Test_Handle;
    EXPECT_EQ(b->handle_id() + 1, c->handle_id()) << "a freed id is not given out again";
    b->release();
    c->release();
}

TEST(QJN_ref_count_baseDeathTest, ReleaseWithoutReferenceIsFatal)
{
    // The statement runs in a child process, so the abort does not end the test program; the text
    // is matched against what the child writes to stderr.
    EXPECT_DEATH(
        {
            Unowned_Count* count = new Unowned_Count;
            count->release();
        },
        "ref_count_");
}

} // namespace
