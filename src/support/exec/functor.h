// Command objects that bind an object to one of its member functions, so that
// timers, events and menus can run it later. Every command has one owner.
#pragma once

#include "esl/esl_assert.h"

namespace functor {

template <class R>
class Command
{
public:
    virtual ~Command() = default;
    // A new copy that the caller owns.
    virtual Command* clone() const = 0;
    virtual R execute() const = 0;
};

template <class R, class T, class M>
class MethodCommand : public Command<R>
{
public:
    MethodCommand(T* object, M method) : object_(object), method_(method) {}

    MethodCommand* clone() const override { return new MethodCommand(object_, method_); }
    R execute() const override { return (object_->*method_)(); }

private:
    T* object_;
    M method_;
};

// The argument is copied at creation and passed on every execution.
template <class R, class T, class M, class A>
class MethodCommand1 : public Command<R>
{
public:
    MethodCommand1(T* object, M method, const A& argument) : object_(object), method_(method), argument_(argument) {}

    MethodCommand1* clone() const override { return new MethodCommand1(object_, method_, argument_); }
    R execute() const override { return (object_->*method_)(argument_); }

private:
    T* object_;
    M method_;
    A argument_;
};

// Meant as a member object of the class it calls back, rather than allocated
// on its own.
template <class T>
class VoidMethodCommand : public Command<void>
{
public:
    using Method = void (T::*)();

    VoidMethodCommand(T* object, Method method) : object_(object), method_(method) {}

    VoidMethodCommand* clone() const override { return new VoidMethodCommand(object_, method_); }
    void execute() const override { (object_->*method_)(); }

private:
    T* object_;
    Method method_;
};

// Runs two owned commands, first then second.
class BindFunctors : public Command<void>
{
public:
    BindFunctors(Command<void>* first, Command<void>* second) : first_(first), second_(second) {}
    ~BindFunctors() override
    {
        delete second_;
        delete first_;
    }
    BindFunctors(const BindFunctors&) = delete;
    BindFunctors& operator=(const BindFunctors&) = delete;

    BindFunctors* clone() const override
    {
        ESL_ASSERT(first_);
        ESL_ASSERT(second_);
        Command<void>* first = first_->clone();
        return new BindFunctors(first, second_->clone());
    }

    void execute() const override
    {
        if (first_)
            first_->execute();
        if (second_)
            second_->execute();
    }

private:
    Command<void>* first_;
    Command<void>* second_;
};

// A value that owns one command: copies clone it, destruction deletes it.
template <class R>
class Functor
{
public:
    explicit Functor(Command<R>* command = nullptr) : command_(command) {}
    Functor(const Functor& other) : command_(cloneOf(other)) {}
    Functor& operator=(const Functor& other)
    {
        if (this != &other)
        {
            Command<R>* copy = cloneOf(other);
            delete command_;
            command_ = copy;
        }
        return *this;
    }
    ~Functor() { delete command_; }

    const Command<R>* command() const { return command_; }
    R operator()() const
    {
        ESL_ASSERT(command_);
        return command_->execute();
    }

private:
    static Command<R>* cloneOf(const Functor& other)
    {
        ESL_ASSERT(other.command_);
        return other.command_->clone();
    }

    Command<R>* command_;
};

template <class T, class M>
Command<void>* makeMethodCommand(T* object, M method)
{
    return new MethodCommand<void, T, M>(object, method);
}

template <class T, class M, class A>
Command<void>* makeMethodCommand(T* object, M method, const A& argument)
{
    return new MethodCommand1<void, T, M, A>(object, method, argument);
}

template <class T, class M, class A>
Functor<void> makeFunctor(T* object, M method, const A& argument)
{
    return Functor<void>(makeMethodCommand(object, method, argument));
}

// A functor running clones of both commands in order; each must hold one.
inline Functor<void> bindFunctors(const Functor<void>& first, const Functor<void>& second)
{
    ESL_ASSERT(first.command());
    ESL_ASSERT(second.command());
    Command<void>* firstCopy = first.command()->clone();
    return Functor<void>(new BindFunctors(firstCopy, second.command()->clone()));
}

} // namespace functor
