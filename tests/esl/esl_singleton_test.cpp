/*
 * Tests singletons that are created on first use and destroyed when the object manager shuts down.
 * Probe types append a letter to one shared string as they die, so the order of destruction can be
 * read as text, and static counters tell how many instances were made. The manager and the string
 * belong to the whole process, so the fixture restarts the one and clears the other before each
 * test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "esl/esl_object_manager.h"
#include "esl/esl_singleton.h"

namespace {

std::string closed;

// The letter makes each instantiation a separate type, with its own singleton and its own counter.
template <char Name>
struct Named
{
    Named() { ++created; }
    ~Named() { closed += Name; }
    static inline int created = 0;
};

typedef Named<'A'> A;
typedef Named<'B'> B;
typedef Named<'C'> C;

// Restarts the manager so that a test sees only its own exit functions.
class EslSingletonTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ESL_Object_Manager::term();
        ESL_Object_Manager::init();
        // Cleared last, because term() may destroy singletons left by an earlier test and add
        // their letters.
        closed.clear();
    }
    // Runs the exit queue and brings the manager back for the next test.
    void restart()
    {
        ESL_Object_Manager::term();
        ESL_Object_Manager::init();
    }
};

TEST_F(EslSingletonTest, ClosedInReverseOrderOfCreation)
{
    A* a = ESL_Singleton<A>::instance();
    ESL_Singleton<B>::instance();
    ESL_Singleton<C>::instance();
    EXPECT_EQ(a, ESL_Singleton<A>::instance());
    restart();
    EXPECT_EQ("CBA", closed);
}

TEST_F(EslSingletonTest, UsedAgainAfterCloseMakesANewInstance)
{
    ESL_Singleton<A>::instance();
    // The counter runs on across tests in one process, so only its increase is compared.
    int before = A::created;
    restart();
    ESL_Singleton<A>::instance();
    EXPECT_EQ(before + 1, A::created);
    restart();
    EXPECT_EQ("AA", closed);
}

struct Leaky
{
    ~Leaky() { closed += 'L'; }
};

TEST_F(EslSingletonTest, MadeWhileTheManagerIsDownLeaksWithAWarning)
{
    ESL_Object_Manager::term();
    testing::internal::CaptureStderr();
    Leaky* leaky = ESL_Singleton<Leaky>::instance();
    std::string err = testing::internal::GetCapturedStderr();
    ESL_Object_Manager::init();

    std::string expected = std::string("ESL_Singleton<") + typeid(Leaky).name() +
                           ">::create_instance(), Object manager is down, this instance will leak :(\n";
    EXPECT_EQ(0u, err.find(expected)) << err;
    EXPECT_NE(std::string::npos, err.find("Leaky"));
    EXPECT_GT(err.size(), expected.size()) << "the back-trace follows the warning";

    restart();
    EXPECT_EQ("", closed);
    // The leaked instance was never queued for destruction, so the restart leaves it alive and
    // later calls still return it.
    EXPECT_EQ(leaky, ESL_Singleton<Leaky>::instance());
}

struct Slow
{
    Slow()
    {
        ++created;
        // Widen the window in which other threads find no instance yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    static inline std::atomic<int> created{0};
};

TEST_F(EslSingletonTest, ConcurrentFirstUseMakesOneInstance)
{
    const int thread_count = 8;
    std::atomic<int> ready{0};
    std::vector<Slow*> seen(thread_count);
    std::vector<std::thread> threads;
    for (int i = 0; i < thread_count; ++i)
    {
        threads.emplace_back([&, i] {
            // A start barrier: no thread asks for the instance until all eight are running, so
            // their first calls overlap. Each thread writes only its own element of seen, which is
            // read after the joins.
            ++ready;
            while (ready < thread_count)
                std::this_thread::yield();
            seen[i] = ESL_Singleton<Slow>::instance();
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(1, Slow::created);
    for (Slow* p : seen)
        EXPECT_EQ(seen[0], p);
}

} // namespace
