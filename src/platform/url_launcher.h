// Opening URLs, mail addresses and files with the user's preferred programs.
#pragma once

#include <QString>

// Longest path openFile accepts, in characters.
constexpr int kMaxOpenFilePathLength = 250;

// Percent-escapes what may not stand in a URL (as UTF-8), keeping reserved
// characters and "%" so that escapes already there stay, and opens it; true
// when a program took it.
bool openUrl(const QString& text);
// Opens a new mail to the address.
bool sendMail(const QString& address);
// Opens the file of that name below the user's mount folder /media/<user>;
// a name that leads out of it is refused.
bool openVolumeFile(const QString& name);
// Opens the file (its absolute path) as a file URL; paths longer than
// kMaxOpenFilePathLength are refused.
bool openFile(const QString& path);
