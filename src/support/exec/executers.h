// Work that runs after the current event has been handled: an executer
// carried by an event of its own type, run by a shared event filter.
#pragma once

#include <QEvent>
#include <QObject>

#include "support/exec/functor.h"

class Executer
{
public:
    virtual ~Executer() = default;
    virtual void execute() = 0;
};

// Owns its command and deletes it with itself.
template <class R>
class CommandExecuter : public Executer
{
public:
    explicit CommandExecuter(functor::Command<R>* command) : cmd_(command) { ESL_ASSERT(!!cmd_); }
    ~CommandExecuter() override { delete cmd_; }
    CommandExecuter(const CommandExecuter&) = delete;
    CommandExecuter& operator=(const CommandExecuter&) = delete;

    void execute() override { cmd_->execute(); }

private:
    functor::Command<R>* cmd_;
};

// Owns its executer; Qt deletes a posted event after delivery, and with it
// the executer and its command.
class ExecuterEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(2000);

    explicit ExecuterEvent(Executer* executer);
    ~ExecuterEvent() override;
    ExecuterEvent(const ExecuterEvent&) = delete;
    ExecuterEvent& operator=(const ExecuterEvent&) = delete;

    Executer* executer() const { return executer_; }

private:
    Executer* executer_;
};

// Both take ownership of the command, which must not be null.
CommandExecuter<void>* commandExecuter(functor::Command<void>* command);
ExecuterEvent* commandEvent(functor::Command<void>* command);

// The one event filter that runs executer events; an object that wants them
// installs it on itself, then events posted to it run on the event loop in
// the order posted.
class DelayedExecuter : public QObject
{
public:
    static DelayedExecuter* instance();
    static void installExecuterFilter(QObject* target);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
