// Starting this program at login, through its XDG autostart entry.
#pragma once

// 0 when this program's autostart entry names this executable, -1 otherwise
// (no entry, or one of another program).
int loginItemIndex();
bool isStartedAtLogin();
// Adds or removes the entry; true when the wish holds afterwards.
bool setStartAtLogin(bool on);
bool enableStartAtLogin();
bool disableStartAtLogin();
