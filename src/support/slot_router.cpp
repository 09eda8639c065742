/*
 * Runs the held command through executeGuarded when the slot is called; a null command makes it do
 * nothing.
 */
#include "support/slot_router.h"

#include "support/command_guard.h"

void SlotRouter::slot()
{
    if (command_ != nullptr)
        executeGuarded(*command_, "SlotRouter::slot()");
}
