// File operations over Qt's file classes; failures are false results, never
// exceptions.
#pragma once

#include <QString>

// Removes the file; true when it was removed.
bool removeFile(const QString& path);
