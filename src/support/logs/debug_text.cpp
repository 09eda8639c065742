/*
 * Turns values into short log texts, with markers in place of strings and pointers that would
 * otherwise print as nothing or crash a "%s".
 */
#include "support/logs/debug_text.h"

#include <QObject>
#include <QPoint>
#include <QSize>

namespace {

// Null and empty strings get markers so they stand out from real values.
const char* const nullStringText = "<null>";
const char* const emptyStringText = "<empty>";

} // namespace

const char* toDebugText(bool value)
{
    return value ? "true" : "false";
}

const char* toDebugText(const char* text)
{
    if (text == nullptr)
        return "<null*>";
    if (*text == '\0')
        return "<empty*>";
    return text;
}

QByteArray toDebugText(const QString& text)
{
    // Null is tested first because a null QString is also empty, so the other order would never
    // give the null marker.
    if (text.isNull())
        return QByteArray(nullStringText);
    if (text.isEmpty())
        return QByteArray(emptyStringText);
    // Characters outside Latin-1 are lost here; toLocalDebugText() keeps those the local encoding
    // has.
    return text.toLatin1();
}

QByteArray toLocalDebugText(const QString& text)
{
    if (text.isNull())
        return QByteArray(nullStringText);
    if (text.isEmpty())
        return QByteArray(emptyStringText);
    return text.toLocal8Bit();
}

QByteArray toDebugText(const QObject* object)
{
    if (object == nullptr)
        return QByteArray("(null_qobject)");
    return object->objectName().toLatin1();
}

QByteArray toDebugText(const QPoint& point)
{
    return QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y()).toLatin1();
}

QByteArray toDebugText(const QSize& size)
{
    return QStringLiteral("(width=%1 height=%2)").arg(size.width()).arg(size.height()).toLatin1();
}

QString singleLine(const QString& text)
{
    QString line = text;
    // Only the line feed goes: "a\r\nb" becomes "a\r b".
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}
