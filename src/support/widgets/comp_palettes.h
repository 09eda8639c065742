// Palette helpers: shared global colours, read-only and disabled backgrounds.
#pragma once

#include <QColor>

class QLineEdit;
class QWidget;

// Shared storage that the next call overwrites.
QColor& globalColor(Qt::GlobalColor color);
void setReadOnlyLook(QLineEdit* edit, bool readOnly);
void setDisabledBackground(QWidget* widget, const QColor& color);
void setEnabledKeepBackground(QWidget* widget, bool enabled);
