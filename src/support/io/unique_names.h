// Unique file and folder names: a new UUID, counted on while the name is
// taken, created at once so no other thread or process gets it too.
#pragma once

#include <QString>

// A path in the folder (the working folder when empty) that did not exist and
// now exists as an empty file (createFile) or an empty folder. The path is
// returned even when it could not be created.
QString makeUniqueFileName(const QString& folder, const QString& suffix, bool createFile);
// The search itself from a given base name in place of a new UUID: base +
// suffix, then base + "1" + suffix, and so on.
QString makeUniqueFileNameFrom(const QString& base, const QString& folder, const QString& suffix, bool createFile);
// makeUniqueFileName making a file.
QString uniqueFileName(const QString& folder, const QString& suffix);
// A new empty file in the folder that only the user may read or write from
// its creation on (the mode is given to open, whatever the umask); empty when
// the folder is empty or no file could be made.
QString uniquePrivateFileName(const QString& folder, const QString& suffix);
// makeUniqueFileName making a folder, without suffix.
QString uniqueFolderName(const QString& folder);
// True when the folder exists or can be made, and a new file in it can be
// written and removed again.
bool isFolderWritable(const QString& folder);
