/*
 * Checks method commands and the functors that own commands. A command keeps its object, member
 * and argument until it is executed; a functor clones its command when copied, so each functor
 * deletes one of its own. The recording commands write runs and deletions to a shared log, where a
 * clone carries an apostrophe after its name. The exact logs therefore pin down both the order of
 * execution and the ownership.
 */
#include "support/exec/functor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fakes/recording_command.h"

namespace {

// Each method leaves a different trace in the list of calls, so the tests can tell which member
// ran and with what argument.
class Base
{
public:
    virtual ~Base() = default;
    virtual void hit() { calls.push_back("base"); }
    void take(int value) { calls.push_back("int " + std::to_string(value)); }
    void flag(bool value) { calls.push_back(value ? "true" : "false"); }
    void point(const Base* item) { calls.push_back(item == this ? "self" : "other"); }

    std::vector<std::string> calls;
};

class Derived : public Base
{
public:
    void hit() override { calls.push_back("derived"); }
};

TEST(FunctorTest, MethodCommandsCallTheOverrideWithTheStoredArgument)
{
    Derived object;
    int argument = 7;
    // Covers a call without argument, an int, a bool and a pointer. The first goes through a Base
    // pointer to a virtual member, so "derived" shows that the override is chosen at the call.
    functor::Command<void>* commands[] = {
        functor::makeMethodCommand(static_cast<Base*>(&object), &Base::hit),
        functor::makeMethodCommand(&object, &Base::take, argument),
        functor::makeMethodCommand(&object, &Base::flag, true),
        functor::makeMethodCommand(&object, &Base::point, static_cast<const Base*>(&object)),
    };
    argument = 8; // copied at creation, not referenced
    for (functor::Command<void>* command : commands)
    {
        // Both the command and its clone run, hence the pairs in the expected list; each is
        // deleted separately.
        functor::Command<void>* copy = command->clone();
        command->execute();
        copy->execute();
        delete copy;
        delete command;
    }
    // The functor is a temporary that owns its command, so there is nothing to delete here.
    functor::makeFunctor(&object, &Base::take, 9)();
    EXPECT_EQ(object.calls, (std::vector<std::string>{"derived", "derived", "int 7", "int 7", "true", "true", "self",
                                                      "self", "int 9"}));
}

TEST(FunctorTest, VoidMethodCommandCopiesRunTheSameMember)
{
    Derived object;
    const functor::VoidMethodCommand<Base> member(&object, &Base::hit);
    const std::unique_ptr<functor::Command<void>> copy(member.clone());
    copy->execute();
    EXPECT_EQ(object.calls, std::vector<std::string>{"derived"});
}

TEST(FunctorTest, BoundFunctorsRunInOrderAndDeleteSecondFirst)
{
    std::vector<std::string> log;
    {
        const functor::Functor<void> first(new RecordingCommand(&log, "a"));
        const functor::Functor<void> second(new RecordingCommand(&log, "b"));
        const functor::Functor<void> both = functor::bindFunctors(first, second);
        // Drops whatever building the three functors has logged, leaving only the run and the
        // final deletions.
        log.clear();
        both();
    }
    // Locals are destroyed in reverse order: the bound functor goes first and deletes its clones
    // b' and a', then the second functor deletes b and the first deletes a.
    EXPECT_EQ(log, (std::vector<std::string>{"run a'", "run b'", "delete b'", "delete a'", "delete b", "delete a"}));
}

TEST(FunctorTest, CopiesCloneAndEveryCommandIsDeletedOnce)
{
    std::vector<std::string> log;
    {
        functor::Functor<void> original(new RecordingCommand(&log, "c"));
        const functor::Functor<void> copy(original);
        functor::Functor<void> assigned(new RecordingCommand(&log, "d"));
        // Assignment deletes the command held so far, "d", and clones "c". This makes two clones
        // of "c" in all, one here and one in the copy.
        assigned = original;
        EXPECT_NE(copy.command(), original.command());
        copy();
        assigned();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"delete d", "run c'", "run c'", "delete c'", "delete c'", "delete c"}));
}

TEST(FunctorDeathTest, EmptyFunctorsCannotBeCopiedOrBound)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const functor::Functor<void> empty;
    // The null object does no harm because the command is not executed; the test only needs a
    // functor that is not empty.
    const functor::Functor<void> full(functor::makeMethodCommand(static_cast<Base*>(nullptr), &Base::hit));
    EXPECT_DEATH({ functor::Functor<void> copy(empty); }, "other.command_");
    // The pattern is a regular expression, so the parentheses are escaped.
    EXPECT_DEATH(functor::bindFunctors(full, empty), "second.command\\(\\)");
}

} // namespace
