/*
 * Covers closing popups, placing windows on screens, and the stay-on-top and raise helpers. The
 * popup tests drive Qt's real popup stack with widgets that resist closing. The geometry tests
 * replace the list of screen areas through a guard object, so their results do not depend on the
 * machine's monitors; the guard must live as long as the calls it serves. Frame sizes still come
 * from the running style, which is why some expectations are computed and others are literal.
 */
#include "support/widgets/window_placement.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QStyle>
#include <QWidget>

#include "common/captured_log.h"

namespace {

// A popup that will not close, as one busy with its own work may do.
class StubbornPopup : public QWidget
{
public:
    StubbornPopup() : QWidget(nullptr, Qt::Popup) { resize(40, 20); }

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Shows itself again whenever it is hidden.
class ReturningPopup : public StubbornPopup
{
protected:
    void hideEvent(QHideEvent*) override
    {
        // The direct connection runs show() inside the hide event, so the popup is already back
        // when the caller's hide() returns. The flag allows this once; without it the popup could
        // not be hidden at all.
        if (!returned_)
            QMetaObject::invokeMethod(this, &QWidget::show, Qt::DirectConnection);
        returned_ = true;
    }

private:
    bool returned_ = false;
};

TEST(ClosePopupsTest, EveryOpenPopupIsClosed)
{
    QWidget first(nullptr, Qt::Popup);
    QWidget second(nullptr, Qt::Popup);
    first.show();
    second.show();
    // Qt names the popup opened last as the active one, so the first only comes up for closing
    // once the second is gone.
    ASSERT_EQ(&second, QApplication::activePopupWidget());

    closeActivePopups();
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
    EXPECT_FALSE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
}

TEST(ClosePopupsTest, PopupThatRefusesToCloseIsHidden)
{
    StubbornPopup popup;
    popup.show();
    ASSERT_EQ(&popup, QApplication::activePopupWidget());

    // The ignored close event makes close() fail, so the popup can only disappear by being hidden.
    closeActivePopups();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
}

TEST(ClosePopupsTest, PopupThatComesBackDoesNotHoldTheCallerForEver)
{
    ReturningPopup popup;
    popup.show();
    ASSERT_EQ(&popup, QApplication::activePopupWidget());

    closeActivePopups();
    // The popup showed itself again while it was being hidden, and the call returned with it still
    // open instead of trying without end.
    EXPECT_EQ(&popup, QApplication::activePopupWidget());
    // The single return is already used up, so this hide lasts and no popup stays active for the
    // next test.
    popup.hide();
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
}

} // namespace

namespace {

// Lays out fake screens for the duration of a test.
class ScreenLayout
{
public:
    explicit ScreenLayout(QList<QRect> areas)
    {
        // The list is captured by value because the source is called long after the constructor's
        // argument is gone.
        setScreenAreasSource([areas] { return areas; });
    }
    // An empty source ends the fake layout, so it does not reach into later tests.
    ~ScreenLayout() { setScreenAreasSource({}); }
    // A copy would clear the source in its own destructor while the first object still relied on
    // it.
    ScreenLayout(const ScreenLayout&) = delete;
    ScreenLayout& operator=(const ScreenLayout&) = delete;
};

// Takes the frame and title bar from the widget's own style, because they differ between styles.
// The corner is moved in by them so that the decoration, which lies outside the geometry, still
// fits on the area.
QRect expectedDefault(const QWidget& widget, const QRect& area)
{
    const int frame = widget.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &widget);
    const int title = widget.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &widget);
    return {area.left() + frame, area.top() + frame + title, std::min(area.width() / 3, 576), area.height() / 2};
}

TEST(DefaultWidgetGeometryTest, NearTheCornerAThirdWideAtMost576AndHalfHigh)
{
    // 1920 / 3 = 640 is cut to 576, and 1177 / 2 gives 588 in whole numbers; 900 / 3 = 300 stays
    // under the limit.
    const struct
    {
        QRect area;
        int width;
        int height;
    } cases[] = {
        {QRect(0, 23, 1920, 1177), 576, 588},
        {QRect(100, 0, 900, 600), 300, 300},
    };
    for (const auto& c : cases)
    {
        ScreenLayout layout({c.area});
        QWidget widget;
        const QRect geometry = defaultWidgetGeometry(&widget);
        EXPECT_EQ(expectedDefault(widget, c.area), geometry);
        EXPECT_EQ(c.width, geometry.width());
        EXPECT_EQ(c.height, geometry.height());
    }
}

TEST(AdjustWidgetGeometryTest, RectanglesOutsideTheScreensAreMovedIn)
{
    const QRect fullHd(0, 0, 1920, 1080);
    const QRect leftOfIt(-1280, 0, 1280, 1024);
    // The top left corner decides: y = -50 is pulled to 0 although part of the rectangle shows,
    // while (1800, 1000) stays although it runs past two edges. QRect's right() is left + width -
    // 1, so the far limits are 1919 - 300 = 1619 and 1079 - 200 = 879.
    const struct
    {
        const char* name;
        QList<QRect> screens;
        QRect rectangle;
        QRect expected;
    } cases[] = {
        {"left of the screen", {fullHd}, QRect(-500, 100, 300, 200), QRect(0, 100, 300, 200)},
        {"above the screen", {fullHd}, QRect(100, -50, 300, 200), QRect(100, 0, 300, 200)},
        {"right of the screen", {fullHd}, QRect(5000, 100, 300, 200), QRect(1619, 100, 300, 200)},
        {"below the screen", {fullHd}, QRect(100, 5000, 300, 200), QRect(100, 879, 300, 200)},
        {"reaching over an edge", {fullHd}, QRect(1800, 1000, 300, 200), QRect(1800, 1000, 300, 200)},
        {"inside", {fullHd}, QRect(10, 20, 300, 400), QRect(10, 20, 300, 400)},
        {"on the left screen", {fullHd, leftOfIt}, QRect(-1000, 10, 300, 200), QRect(-1000, 10, 300, 200)},
        {"left of both screens", {fullHd, leftOfIt}, QRect(-1500, 10, 300, 200), QRect(-1280, 10, 300, 200)},
        // The union's corner stays at (0, 0) although the screen starts later.
        {"before a screen at (100, 100)",
         {QRect(100, 100, 800, 600)},
         QRect(50, 50, 300, 200),
         QRect(50, 50, 300, 200)},
    };
    for (const auto& c : cases)
    {
        ScreenLayout layout(c.screens);
        QWidget widget;
        EXPECT_EQ(c.expected, adjustWidgetGeometry(&widget, c.rectangle)) << c.name;
    }
}

TEST(AdjustWidgetGeometryTest, EmptyResultOrNoScreensGiveTheDefault)
{
    QWidget widget;
    {
        ScreenLayout layout({QRect(0, 0, 1920, 1080)});
        // A size of zero or below leaves nothing to place, so the default geometry is the answer,
        // with or without a widget.
        EXPECT_EQ(defaultWidgetGeometry(&widget), adjustWidgetGeometry(&widget, QRect(10, 10, 0, 0)));
        EXPECT_EQ(defaultWidgetGeometry(nullptr), adjustWidgetGeometry(nullptr, QRect(10, 10, -5, 20)));
    }
    // The source is installed but returns an empty list, which stands for having no screens at
    // all.
    ScreenLayout none({});
    EXPECT_EQ(defaultWidgetGeometry(&widget), adjustWidgetGeometry(&widget, QRect(10, 10, 300, 200)));
}

TEST(AdjustWidgetGeometryTest, LogsTheRectangleTheScreensAndTheResult)
{
    // The two areas unite to x from -1280 to 1919, 3200 wide, so a left edge of -1500 moves to
    // -1280.
    ScreenLayout layout({QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)});
    Captured_Log log({{"comp_tools", 2}});
    QWidget widget;
    widget.setObjectName("main");
    adjustWidgetGeometry(&widget, QRect(-1500, 10, 300, 200));
    adjustWidgetGeometry(nullptr, QRect(1, 2, 3, 4));

    const std::string text = log.text();
    // Each line is searched for by itself, so their order in the log is not checked.
    for (const char* line : {
             "adjustWidgetGeometry(). Widget: main; geometry:(-1500, 10, 300, 200)",
             "adjustWidgetGeometry(). 1) screen geometry: (0, 0, 1920, 1080)",
             "adjustWidgetGeometry(). 2) screen geometry: (-1280, 0, 1280, 1024)",
             "adjustWidgetGeometry(). Total screens geometry: (-1280, 0, 3200, 1080)",
             "adjustWidgetGeometry(). Adjusted geometry: (-1280, 10, 300, 200)",
             "adjustWidgetGeometry(). Widget: null; geometry:(1, 2, 3, 4)",
         })
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\nin:\n" << text;
}

TEST(CenterWidgetTest, CentresOnTheScreenWithinItsArea)
{
    ScreenLayout layout({QRect(0, 0, 1000, 800)});
    QWidget widget;
    widget.resize(200, 100);
    // No window is shown, so the decoration is taken as 10 by 40.
    centerWidget(&widget);
    // (1000 - 200) / 2 - 10 = 390 and (800 - 100) / 2 - 40 = 310.
    EXPECT_EQ(QPoint(390, 310), widget.pos());

    // Wider than the screen, the same sum gives -110, which is held at the area's left edge.
    widget.resize(1200, 100);
    centerWidget(&widget);
    EXPECT_EQ(0, widget.pos().x());
}

TEST(StaysOnTopTest, SwitchesTheHintKeepingTheWindowShownInPlace)
{
    QWidget window;
    window.setGeometry(120, 130, 200, 100);
    window.show();
    const QPoint position = window.pos();
    Qt::WindowFlags flags = window.windowFlags();

    // The flags are passed in and updated by the call, so the same variable has to go into each
    // following call. Changing window flags makes Qt hide the window, hence the checks that it is
    // visible and has not moved.
    setStaysOnTop(&window, flags, true);
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(position, window.pos());

    // Hiding the window makes a needless switch visible: a call that applied the flags again would
    // also show it.
    window.hide();
    setStaysOnTop(&window, flags, true);
    EXPECT_FALSE(window.isVisible()) << "unchanged wish must do nothing";

    setStaysOnTop(&window, flags, false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
}

TEST(BringWindowToFrontTest, ShowsTheWindowAndRefusesNull)
{
    QWidget window;
    bringWindowToFront(&window);
    EXPECT_TRUE(window.isVisible());
    // The call runs in a child process, which has to die with a message containing "wnd".
    EXPECT_DEATH(bringWindowToFront(nullptr), "wnd");
}

} // namespace
