/*
 * Posts commands as events to a plain QObject and checks who handles them. With the executer
 * filter installed, the filter runs the command and consumes the event; without it, the event
 * reaches the target's own handler and the command is deleted unrun. Nothing runs until
 * sendPostedEvents() delivers the queue, which lets the tests work without an event loop.
 */
#include "support/exec/executers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <string>
#include <vector>

#include "common/captured_log.h"
#include "esl/esl_exception.h"

namespace {

// Remembers the events its own handling sees.
class Target : public QObject
{
public:
    // An event filter is asked before this function, so the count rises only for executer events
    // that no filter consumed.
    bool event(QEvent* event) override
    {
        if (event->type() == ExecuterEvent::kType)
            ++ownHandling;
        return QObject::event(event);
    }

    void note(int value) { ran.push_back(value); }
    // Takes an int only to fit the one-argument method commands; the message becomes "broken 5".
    void fail(int) { throw ESL_Exception("broken %d", 5); }

    std::vector<int> ran;
    int ownHandling = 0;
};

// Reports its deletions through a counter outside itself, which can still be read when the command
// is gone. Clones share the counter, so a stray copy would show as an extra deletion.
class CountedCommand : public functor::Command<void>
{
public:
    explicit CountedCommand(int* deletions) : deletions_(deletions) {}
    ~CountedCommand() override { ++*deletions_; }
    CountedCommand* clone() const override { return new CountedCommand(deletions_); }
    void execute() const override { ADD_FAILURE() << "must not run"; }

private:
    int* deletions_;
};

TEST(ExecutersTest, PostedCommandsRunThroughTheFilterInOrderPosted)
{
    Target target;
    DelayedExecuter::installExecuterFilter(&target);
    for (int value : {1, 2, 3})
        QCoreApplication::postEvent(&target, commandEvent(functor::makeMethodCommand(&target, &Target::note, value)));
    // Posting only queues the events.
    EXPECT_TRUE(target.ran.empty());
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(target.ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(target.ownHandling, 0);
    EXPECT_EQ(DelayedExecuter::instance(), DelayedExecuter::instance());
    EXPECT_EQ(ExecuterEvent::kType, 2000);
}

TEST(ExecutersTest, WithoutTheFilterTheEventIsDeletedUnrun)
{
    Target target;
    int deletions = 0;
    // Qt owns a posted event and deletes it after delivery; the command has to go with it, exactly
    // once.
    QCoreApplication::postEvent(&target, commandEvent(new CountedCommand(&deletions)));
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(target.ownHandling, 1);
    EXPECT_EQ(deletions, 1);
}

TEST(ExecutersTest, AThrowingCommandIsLoggedAndTheLoopGoesOn)
{
    const Captured_Log log({{"executers", 0}});
    Target target;
    DelayedExecuter::installExecuterFilter(&target);
    QCoreApplication::postEvent(&target, commandEvent(functor::makeMethodCommand(&target, &Target::fail, 0)));
    // Queued behind the failing command to show that the exception does not stop the delivery of
    // later events.
    QCoreApplication::postEvent(&target, commandEvent(functor::makeMethodCommand(&target, &Target::note, 4)));
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(target.ran, std::vector<int>{4});
    EXPECT_NE(log.text().find("DelayedExecuter::eventFilter() -- command failed: broken 5"), std::string::npos);
}

TEST(ExecutersDeathTest, NullCommandsAndExecutersAreFatal)
{
    // The threadsafe style runs the death test in a freshly started process instead of continuing
    // in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(commandEvent(nullptr), "!!cmd_");
    EXPECT_DEATH(ExecuterEvent(nullptr), "executer");
}

} // namespace
