/*
 * Computes where top-level windows go and changes their stacking, and closes popups. Placement
 * first picks a screen area, from the replacement source if one is set and otherwise from Qt, and
 * then does plain rectangle arithmetic on it. Saved geometry is checked against the union of all
 * areas, while default geometry and centring use a single screen. The replacement source is shared
 * state that is asked anew on each use, so a changed layout takes effect at the next call.
 */
#include "support/widgets/window_placement.h"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "support/logs/debug_text.h"
#include "support/widgets/system_windows.h"

ESL_DEBUG_GROUP(comp_tools)

namespace {

constexpr int kMaxDefaultWidth = 576;
// Used when the decoration of the open windows cannot be measured or looks
// implausible.
constexpr int kFallbackFrameWidth = 10;
constexpr int kFallbackFrameHeight = 40;

// Returns a reference so that setScreenAreasSource can assign to the one stored function; being a
// local static, it is built on first use.
ScreenAreasSource& screenAreasSource()
{
    static ScreenAreasSource source;
    return source;
}

QList<QRect> screenAreas()
{
    if (screenAreasSource())
        return screenAreasSource()();
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    return areas;
}

QRect realScreenArea(const QScreen* screen)
{
    // A null screen comes from a null widget or from a pointer position that no screen holds.
    // Without a primary screen either, the result is an empty rectangle.
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Call only while a replacement is set, since calling an empty std::function throws. With areas
// (0, 0, 800, 600) and (800, 0, 800, 600), the point (900, 50) gives the second and (900, 700),
// outside both, the first.
QRect replacedAreaAt(const QPoint& point)
{
    const QList<QRect> areas = screenAreasSource()();
    for (const QRect& area : areas)
        if (area.contains(point))
            return area;
    return areas.isEmpty() ? QRect() : areas.front();
}

QRect widgetScreenArea(const QWidget* widget)
{
    // A null widget is looked up at (0, 0) here, while with the real screens it gets the primary
    // one.
    if (screenAreasSource())
        return replacedAreaAt(widget != nullptr ? widget->frameGeometry().center() : QPoint());
    return realScreenArea(widget != nullptr ? widget->screen() : nullptr);
}

QRect screenAreaUnderPointer()
{
    const QPoint pointer = QCursor::pos();
    if (screenAreasSource())
        return replacedAreaAt(pointer);
    return realScreenArea(QGuiApplication::screenAt(pointer));
}

const QStyle* styleOf(const QWidget* widget)
{
    return widget != nullptr ? widget->style() : QApplication::style();
}

// Kept as left/top/right/bottom so that the start (0, 0, -1, -1) takes part:
// QRect::united would skip it as empty and let the corner leave (0, 0).
QRect unionOfScreenAreas()
{
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    int number = 0;
    for (const QRect& area : screenAreas())
    {
        ++number;
        ESL_DEBUG_PRINT(2, "adjustWidgetGeometry(). %i) screen geometry: (%i, %i, %i, %i)\n", number, area.left(),
                        area.top(), area.width(), area.height());
        left = std::min(left, area.left());
        top = std::min(top, area.top());
        right = std::max(right, area.right());
        bottom = std::max(bottom, area.bottom());
    }
    // A single area (0, 30, 1920, 1050) gives corners (0, 0) and (1919, 1079), so the strip above
    // it counts as inside. With no areas the corners stay (0, 0) and (-1, -1), an empty rectangle
    // that adjustWidgetGeometry tests for.
    const QRect total(QPoint(left, top), QPoint(right, bottom));
    ESL_DEBUG_PRINT(2, "adjustWidgetGeometry(). Total screens geometry: (%i, %i, %i, %i)\n", total.left(), total.top(),
                    total.width(), total.height());
    return total;
}

// Moves without resizing. On the left and top any overhang is corrected; on the right and bottom
// only a start beyond the edge is. With total.right() at 1919, a 300-pixel-wide rectangle at 2000
// gets its right edge at 1918 and so starts at 1619, while one at 1900 stays.
QRect moveInside(QRect rectangle, const QRect& total)
{
    if (rectangle.left() < total.left())
        rectangle.moveLeft(total.left());
    if (rectangle.top() < total.top())
        rectangle.moveTop(total.top());
    if (rectangle.left() > total.right() && rectangle.width() >= 0)
        rectangle.moveRight(total.right() - 1);
    if (rectangle.top() > total.bottom() && rectangle.height() >= 0)
        rectangle.moveBottom(total.bottom() - 1);
    return rectangle;
}

// Thickness of the left border and of the top edge with the title bar, not the sum of opposite
// sides.
struct FrameSize
{
    int horizontal = 0;
    int vertical = 0;
};

// Estimates the frame from windows already on screen, because a window that has not been shown may
// not have its decoration yet. Frameless windows add 0, so the search goes on until both values
// are known.
FrameSize measureWindowFrame()
{
    FrameSize frame;
    for (const QWidget* window : QApplication::topLevelWidgets())
    {
        if (frame.horizontal != 0 && frame.vertical != 0)
            break;
        if (!window->isVisible())
            continue;
        frame.horizontal = std::max(frame.horizontal, window->geometry().left() - window->frameGeometry().left());
        frame.vertical = std::max(frame.vertical, window->geometry().top() - window->frameGeometry().top());
    }
    // One implausible value replaces both: 8 and 31 are kept, but 0 and 31, or 8 and 40, become 10
    // and 40.
    if (frame.horizontal == 0 || frame.vertical == 0 || frame.horizontal >= kFallbackFrameWidth ||
        frame.vertical >= kFallbackFrameHeight)
        frame = {kFallbackFrameWidth, kFallbackFrameHeight};
    return frame;
}

// The start of a span of the given length with its frame, moved left (or up)
// to end inside the area but never before its start.
int fitInto(int position, int frame, int length, int areaStart, int areaEnd)
{
    // With an area from 0 to 1920, position 1700, frame 8 and length 400 would end at 2108, so the
    // position becomes 1512. A length of 2000 would give -88, and the final max returns it to 0,
    // keeping the start of the window reachable.
    if (position + frame + length > areaEnd)
        position = areaEnd - frame - length;
    return std::max(position, areaStart);
}

QRect centringArea(const QWidget* widget, const QWidget* parent)
{
    if (parent != nullptr)
        return widgetScreenArea(parent->window());
    // Several screens make one virtual desktop: the user is where the pointer is.
    if (screenAreas().size() > 1)
        return screenAreaUnderPointer();
    return widgetScreenArea(widget);
}

void renewIcons(QWidget* window)
{
    // Assigning the icon a window already has applies it again after setStaysOnTop has re-parented
    // the window. Other top-level windows are included when an object of the same name exists
    // among this window's descendants, as with its own dialogs; unnamed ones are skipped.
    window->setWindowIcon(window->windowIcon());
    for (QWidget* topLevel : QApplication::topLevelWidgets())
    {
        const QString name = topLevel->objectName();
        if (!name.isEmpty() && window->findChild<QObject*>(name) != nullptr)
            topLevel->setWindowIcon(topLevel->windowIcon());
    }
}

} // namespace

void closeActivePopups()
{
    while (QWidget* popup = QApplication::activePopupWidget())
    {
        popup->close();
        // The popup is still active only if it did not close, for example because it ignored the
        // close event. Otherwise the next pass takes whichever popup is active now, which handles
        // nested menus.
        if (QApplication::activePopupWidget() != popup)
            continue;
        popup->hide();
        // A popup that comes back at once would hold us here for ever.
        if (QApplication::activePopupWidget() == popup)
            return;
    }
}

QRect adjustWidgetGeometry(const QWidget* widget, const QRect& rectangle)
{
    ESL_DEBUG_PRINT(2, "adjustWidgetGeometry(). Widget: %s; geometry:(%i, %i, %i, %i)\n",
                    widget != nullptr ? toLocalDebugText(widget->objectName()).constData() : "null", rectangle.left(),
                    rectangle.top(), rectangle.width(), rectangle.height());
    const QRect total = unionOfScreenAreas();
    if (total.isEmpty())
        return defaultWidgetGeometry(widget);
    const QRect adjusted = moveInside(rectangle, total);
    ESL_DEBUG_PRINT(2, "adjustWidgetGeometry(). Adjusted geometry: (%i, %i, %i, %i)\n", adjusted.left(), adjusted.top(),
                    adjusted.width(), adjusted.height());
    // Moving keeps the size, so this is empty exactly when the given rectangle was.
    return adjusted.isEmpty() ? defaultWidgetGeometry(widget) : adjusted;
}

QRect defaultWidgetGeometry(const QWidget* widget)
{
    const QRect area = widgetScreenArea(widget);
    const QStyle* style = styleOf(widget);
    const int frameWidth = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, widget);
    const int titleHeight = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, widget);
    // In an area (0, 0, 1920, 1040) with frame 4 and title 24 this gives (4, 28, 576, 520), as a
    // third of 1920 is 640 and gets capped; an area 1200 wide gives a width of 400.
    return {area.left() + frameWidth, area.top() + frameWidth + titleHeight,
            std::min(area.width() / 3, kMaxDefaultWidth), area.height() / 2};
}

void centerWidget(QWidget* widget, QWidget* parent)
{
    if (widget == nullptr)
        return;
    // Delivers pending layout and resize events now, because the position below is computed from
    // the widget's current width and height.
    QCoreApplication::sendPostedEvents(widget, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(widget, QEvent::Resize);

    const QRect area = centringArea(widget, parent);
    const FrameSize frame = measureWindowFrame();
    QPoint centre = area.topLeft() + QPoint(area.width() / 2, area.height() / 2);
    if (parent != nullptr)
    {
        // Centres on the whole window that contains the parent, so any child widget may be passed
        // as parent.
        const QWidget* parentWindow = parent->window();
        centre =
            parentWindow->mapToGlobal(QPoint(0, 0)) + QPoint(parentWindow->width() / 2, parentWindow->height() / 2);
    }
    // move() places the outer frame corner, hence the frame is subtracted: centre 960, width 400
    // and frame 8 give 752, and the contents span 760 to 1160.
    const int x = centre.x() - widget->width() / 2 - frame.horizontal;
    const int y = centre.y() - widget->height() / 2 - frame.vertical;
    widget->move(fitInto(x, frame.horizontal, widget->width(), area.left(), area.left() + area.width()),
                 fitInto(y, frame.vertical, widget->height(), area.top(), area.top() + area.height()));
}

void bringWindowToFront(QWidget* wnd)
{
    ESL_ASSERT(wnd);
    raiseWindow(wnd);
}

void setStaysOnTop(QWidget* window, Qt::WindowFlags& flags, bool on)
{
    if (window == nullptr || !window->isWindow())
        return;
    // Compares with the caller's flags and not the window's own, so the caller must keep them in
    // step with the window.
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    // Read before setParent, which does not keep the position.
    const QPoint position = window->pos();
    // Re-parenting with new flags hides the window.
    window->setParent(window->parentWidget(), flags);
    window->move(position);
    window->show();
    renewIcons(window);
}

void setScreenAreasSource(ScreenAreasSource source)
{
    screenAreasSource() = std::move(source);
}
