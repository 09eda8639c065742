/*
 * Carries work through Qt's event queue. A command is wrapped in an executer and that in an event;
 * once the event is posted to an object with the shared filter installed, the filter runs the
 * executer under the guard.
 */
#include "support/exec/executers.h"

#include "esl/esl_singleton.h"
#include "support/exec/command_guard.h"

ExecuterEvent::ExecuterEvent(Executer* executer) : QEvent(kType), executer_(executer)
{
    ESL_ASSERT(executer);
}

ExecuterEvent::~ExecuterEvent()
{
    delete executer_;
}

CommandExecuter<void>* commandExecuter(functor::Command<void>* command)
{
    return new CommandExecuter<void>(command);
}

ExecuterEvent* commandEvent(functor::Command<void>* command)
{
    return new ExecuterEvent(commandExecuter(command));
}

DelayedExecuter* DelayedExecuter::instance()
{
    return ESL_Singleton<DelayedExecuter>::instance();
}

void DelayedExecuter::installExecuterFilter(QObject* target)
{
    target->installEventFilter(instance());
}

bool DelayedExecuter::eventFilter(QObject* watched, QEvent* event)
{
    // Other events take the default path, so the watched object still receives them.
    if (event->type() != ExecuterEvent::kType)
        return QObject::eventFilter(watched, event);
    const auto* executerEvent = dynamic_cast<const ExecuterEvent*>(event);
    Executer* executer = executerEvent != nullptr ? executerEvent->executer() : nullptr;
    ESL_ASSERT(executer);
    runGuarded([executer] { executer->execute(); }, "DelayedExecuter::eventFilter()");
    // True stops delivery here, so the watched object never handles the executer event itself.
    return true;
}
