// Texts of values for printf-style log lines.
#pragma once

#include <QByteArray>
#include <QString>

class QObject;
class QPoint;
class QSize;

// "true" or "false".
const char* toDebugText(bool value);

// "<null*>" for a null pointer, "<empty*>" for an empty string, else the string.
const char* toDebugText(const char* text);

// "<null>", "<empty>" or the Latin-1 form; owned bytes, so the text outlives
// the statement that converted it (callers write toDebugText(s).constData()).
QByteArray toDebugText(const QString& text);

// As toDebugText(const QString&), in the local 8-bit encoding.
QByteArray toLocalDebugText(const QString& text);

// "(null_qobject)" or the object's name in Latin-1.
QByteArray toDebugText(const QObject* object);

// "(x, y)".
QByteArray toDebugText(const QPoint& point);

// "(width=w height=h)".
QByteArray toDebugText(const QSize& size);

// The text with every line feed replaced by a blank, for one-line log entries.
QString singleLine(const QString& text);
