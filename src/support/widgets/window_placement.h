// Placing windows on the screen and in front of others.
#pragma once

#include <functional>

#include <QList>
#include <QRect>

class QWidget;

// Closes every open popup (menus, combo lists); one that refuses to close is
// hidden. Ends even when a popup stays active after that.
void closeActivePopups();

// The rectangle moved onto the union of the screens' available areas: one
// that starts outside is moved in, one that merely reaches over an edge is
// kept. An empty result (or no screens) gives defaultWidgetGeometry.
QRect adjustWidgetGeometry(const QWidget* widget, const QRect& rectangle);

// A window's first geometry: near the top-left corner of its screen's
// available area, at most 576 pixels wide and half the area high.
QRect defaultWidgetGeometry(const QWidget* widget);

// Moves the widget to the centre of its parent's window, or of the screen,
// as a dialog is placed, and keeps it inside the available area.
void centerWidget(QWidget* widget, QWidget* parent = nullptr);

// Raises, shows and activates the window; it must not be null.
void bringWindowToFront(QWidget* window);

// Sets or clears the stay-on-top hint in the caller's flags and applies them
// to the window, keeping its position and shown. Nothing happens when the
// hint is already as wished or the widget is not a window.
void setStaysOnTop(QWidget* window, Qt::WindowFlags& flags, bool on);

// The available areas of the screens, replaceable so that placement can be
// tested on any layout. With a replacement, a widget's screen is the area
// holding its centre, else the first; an empty function restores the real
// screens.
using ScreenAreasSource = std::function<QList<QRect>()>;
void setScreenAreasSource(ScreenAreasSource source);
