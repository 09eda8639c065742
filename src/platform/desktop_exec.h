// The Exec value of a desktop entry: a program path written by the Desktop
// Entry quoting rules, and the program read back from such a value.
#pragma once

#include <QString>

// The value as it stands in the file: the path quoted when it holds a
// reserved character, "%" doubled, then the file's string escapes applied.
QString desktopExecValue(const QString& program);
// The program (first argument) of a value read from a file; empty when the
// value is empty or its quoting is broken.
QString desktopExecProgram(const QString& value);
// A plain text value with the file's string escapes applied (Name=).
QString desktopStringValue(const QString& text);
