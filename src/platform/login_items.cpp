/*
 * Tells and changes whether this program starts at login. Each call builds a new AutostartEntry
 * for the running executable's path, so nothing is remembered here between calls.
 */
#include "platform/login_items.h"

#include <QCoreApplication>

#include "platform/autostart_entry.h"

namespace {

AutostartEntry ownEntry()
{
    return AutostartEntry(QCoreApplication::applicationFilePath(), userAutostartFolder());
}

} // namespace

int loginItemIndex()
{
    return ownEntry().namesProgram() ? 0 : -1;
}

bool isStartedAtLogin()
{
    return loginItemIndex() != -1;
}

bool setStartAtLogin(bool on)
{
    AutostartEntry entry = ownEntry();
    return on ? entry.enable() : entry.disable();
}

bool enableStartAtLogin()
{
    return setStartAtLogin(true);
}

bool disableStartAtLogin()
{
    return setStartAtLogin(false);
}
