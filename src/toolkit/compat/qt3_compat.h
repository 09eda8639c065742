// Small helpers that keep the Qt 3 style of the toolkit's classes on Qt 6:
// (parent, name) construction, C-string names and formats, destructive close.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QWidget>

namespace compat {

// Qt 3 constructors took the object name as a C string; a null name leaves
// the object unnamed.
inline void setObjectName(QObject* object, const char* name)
{
    if (name)
        object->setObjectName(QString::fromLatin1(name));
}

// Qt 3's fromAscii/toAscii were Latin-1 conversions.
inline QString fromAscii(const char* text)
{
    return QString::fromLatin1(text);
}

inline QByteArray toAscii(const QString& text)
{
    return text.toLatin1();
}

// Qt 3's WDestructiveClose flag: the widget deletes itself when closed.
inline void setDestructiveClose(QWidget* widget, bool on = true)
{
    widget->setAttribute(Qt::WA_DeleteOnClose, on);
}

} // namespace compat
