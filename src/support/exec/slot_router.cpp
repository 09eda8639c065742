/*
 * Forwards a signal to the borrowed command under the guard; a null command makes the slot do
 * nothing.
 */
#include "support/exec/slot_router.h"

#include "support/exec/command_guard.h"

void SlotRouter::slot()
{
    if (command_ != nullptr)
        executeGuarded(*command_, "SlotRouter::slot()");
}
