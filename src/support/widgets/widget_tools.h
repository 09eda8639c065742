// Widget helpers: showing and hiding, visible children, finding a link's place in a text edit.
#pragma once

#include <QPoint>
#include <QString>

class QObject;
class QTextEdit;
class QWidget;

void setShown(QWidget* widget, bool shown);
bool hasVisibleChildWidgets(const QObject* object);
// A point just below the link to the target in the edit's viewport, or
// (0, 0) when the link is not found.
QPoint findAnchorPoint(QTextEdit* edit, const QString& target);
