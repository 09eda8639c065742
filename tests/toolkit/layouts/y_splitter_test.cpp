/*
 * Drives a YSplitter through its public calls, simulated mouse events and its one-line text state,
 * and checks the resulting sizes, handles and geometry. Most tests use the SplitterTest fixture:
 * build() creates the children, shows the splitter and flushes posted events, after which the test
 * changes sizes, visibility or order. deliverPosted() lets the splitter catch up after children
 * are added, hidden or deleted. Ids count widgets and handles together, so the handle after the
 * first widget has id 1 and the next handle has id 3.
 */
#include "toolkit/layouts/y_splitter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTextStream>

#include "toolkit/compat/rubber_band_overlay.h"
#include "toolkit/layouts/y_splitter_handle.h"

namespace {

// Leaves round sums for the widgets: two share 304 - 4 = 300 pixels, three share 308 - 2 * 4 =
// 300.
constexpr int kHandleWidth = 4;

// A child with fixed hints, so that geometry does not depend on the style.
class FixedWidget : public QWidget
{
public:
    FixedWidget(QWidget* parent, const char* name, QSize hint = QSize(100, 20), QSize minimum = QSize(60, 10))
        : QWidget(parent), _hint(hint), _minimum(minimum)
    {
        // Handle names are built from this name: the handle before "second" is
        // qt_splithandle_second.
        setObjectName(QString::fromLatin1(name));
    }
    QSize sizeHint() const override { return _hint; }
    QSize minimumSizeHint() const override { return _minimum; }

private:
    QSize _hint;
    QSize _minimum;
};

// Runs what is already queued and returns, so a test sees the updated handles and geometry without
// entering the event loop.
void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

// A horizontal splitter with two or three fixed children, shown and sized.
class SplitterTest : public ::testing::Test
{
protected:
    // Takes at most three widgets, the length of names. The splitter owns the children, so a
    // pointer in the vector dangles once a test deletes its widget.
    void build(int widgets, int width)
    {
        splitter.setHandleWidth(kHandleWidth);
        for (int i = 0; i < widgets; ++i)
            children.push_back(new FixedWidget(&splitter, names[i]));
        splitter.resize(width, 50);
        splitter.show();
        deliverPosted();
    }
    QList<int> sizesAfterMove(int position)
    {
        splitter.moveHandle(position, 1);
        return splitter.sizes();
    }
    QString stateLine() const
    {
        QString line;
        QTextStream stream(&line);
        stream << splitter;
        return line;
    }
    void readState(const QString& text)
    {
        // The stream needs a QString it may modify, hence the local copy.
        QString line = text;
        QTextStream stream(&line);
        stream >> splitter;
    }

    const char* names[3] = {"first", "second", "third"};
    YSplitter splitter;
    std::vector<QWidget*> children;
};

TEST_F(SplitterTest, HandlesAreNamedAfterTheFollowingWidgetAndSitBetween)
{
    build(1, 204);
    EXPECT_TRUE(splitter.findChildren<YSplitterHandle*>().isEmpty());
    // 0 means that no handle follows the widget. It cannot be mistaken for a handle, as entry 0 is
    // a widget.
    EXPECT_EQ(splitter.handleAfter(children[0]), 0);

    children.push_back(new FixedWidget(&splitter, "second"));
    children[1]->show();
    deliverPosted();

    const auto handles = splitter.findChildren<YSplitterHandle*>();
    ASSERT_EQ(handles.size(), 1);
    EXPECT_EQ(handles[0]->objectName(), "qt_splithandle_second");
    EXPECT_EQ(handles[0]->id(), 1);
    EXPECT_EQ(splitter.handleAfter(children[0]), 1);
    EXPECT_TRUE(handles[0]->isVisible());
    // QRect::right() is left + width - 1, the last pixel inside, hence the + 1 here and the 203
    // for a width of 204.
    EXPECT_EQ(handles[0]->geometry().left(), children[0]->geometry().right() + 1);
    EXPECT_EQ(children[1]->geometry().left(), handles[0]->geometry().right() + 1);
    EXPECT_EQ(children[1]->geometry().right(), 203);
}

TEST_F(SplitterTest, HiddenWidgetsHideTheirHandles)
{
    build(3, 308);
    auto* firstHandle = splitter.findChild<YSplitterHandle*>("qt_splithandle_second");
    auto* secondHandle = splitter.findChild<YSplitterHandle*>("qt_splithandle_third");
    ASSERT_TRUE(firstHandle && secondHandle);

    // A handle goes with the widget after it, and shows only while that widget and at least one
    // before it are visible.
    children[0]->hide();
    deliverPosted();
    EXPECT_TRUE(firstHandle->isHidden()) << "no visible widget before it";
    EXPECT_FALSE(secondHandle->isHidden());

    children[0]->show();
    children[2]->hide();
    deliverPosted();
    EXPECT_FALSE(firstHandle->isHidden());
    EXPECT_TRUE(secondHandle->isHidden()) << "its widget is hidden";
    EXPECT_EQ(splitter.sizes()[0] + splitter.sizes()[1], 308 - kHandleWidth) << "no room for the hidden pair";
}

TEST_F(SplitterTest, SetSizesCollapsesZeroAndRaisesToTheMinimum)
{
    build(3, 308);
    splitter.setSizes({100, 100, 100});
    EXPECT_EQ(splitter.sizes(), (QList<int>{100, 100, 100}));

    // Raising 10 to the minimum of 60 uses 260 of the 300 pixels. Which widget gets the remaining
    // 40 is left open; only the sum is checked.
    splitter.setSizes({200, 0, 10});
    EXPECT_EQ(splitter.sizes()[1], 0);
    EXPECT_LT(children[1]->x(), 0) << "a collapsed widget is parked at a negative position";
    EXPECT_GE(splitter.sizes()[2], 60);
    EXPECT_EQ(splitter.sizes()[0] + splitter.sizes()[2], 300);

    splitter.setWidgetCollapsible(children[1], false);
    splitter.setSizes({100, 0, 100});
    EXPECT_GE(splitter.sizes()[1], 60) << "not collapsible: the minimum instead";
}

TEST_F(SplitterTest, MoveHandleStaysInRangeSnapsAndCollapses)
{
    build(2, 304);
    splitter.setSizes({150, 150});
    int farMin = -1;
    int farMax = -1;
    splitter.dragRange(1, &farMin, &farMax);
    EXPECT_EQ(farMin, 0);
    EXPECT_EQ(farMax, 300);

    // snapPosition only computes, so every row starts from the same layout. With 300 pixels to
    // share and minimums of 60, positions 60 to 240 pass unchanged. Up to 39 pixels beyond a limit
    // springs back (279 to 240, 21 to 60), while 40 beyond collapses the widget (280 to 300, 20 to
    // 0). 500 is cut to the far end, 300.
    const struct
    {
        int position;
        int snapped;
    } snaps[] = {{200, 200}, {240, 240}, {279, 240}, {280, 300}, {500, 300}, {60, 60}, {21, 60}, {20, 0}};
    for (const auto& snap : snaps)
        EXPECT_EQ(splitter.snapPosition(snap.position, 1), snap.snapped) << snap.position;

    // The moves build on one another: 200 after 280 has to bring back a widget that is collapsed
    // at that moment.
    EXPECT_EQ(sizesAfterMove(200), (QList<int>{200, 100}));
    EXPECT_EQ(sizesAfterMove(279), (QList<int>{240, 60})) << "39 pixels short of the threshold";
    EXPECT_EQ(sizesAfterMove(280), (QList<int>{300, 0}));
    EXPECT_LT(children[1]->x(), 0);
    EXPECT_EQ(sizesAfterMove(200), (QList<int>{200, 100})) << "dragged open again";
    EXPECT_EQ(sizesAfterMove(10), (QList<int>{0, 300}));
}

TEST_F(SplitterTest, NothingCollapsesWhileChildrenAreNotCollapsible)
{
    build(2, 304);
    splitter.setSizes({150, 150});
    // The far ends 0 and 300 are now out of reach, so both moves stop where one widget is at its
    // minimum: 300 - 60 = 240, or 60.
    splitter.setChildrenCollapsible(false);
    EXPECT_EQ(sizesAfterMove(299), (QList<int>{240, 60}));
    EXPECT_EQ(sizesAfterMove(0), (QList<int>{60, 240}));
}

TEST_F(SplitterTest, IdsThatAreNotHandlesAreIgnored)
{
    build(2, 304);
    splitter.setSizes({150, 150});
    // 0 and 2 are the widgets, -1 and 3 lie outside the three entries. The -7 shows that dragRange
    // leaves its outputs untouched, and snapPosition hands back even 500, which a real handle
    // would limit to 300.
    for (int id : {-1, 0, 2, 3})
    {
        int farMin = -7;
        int farMax = -7;
        splitter.dragRange(id, &farMin, &farMax);
        EXPECT_EQ(farMin, -7);
        EXPECT_EQ(farMax, -7);
        EXPECT_EQ(splitter.snapPosition(500, id), 500);
        splitter.moveHandle(10, id);
        EXPECT_EQ(splitter.sizes(), (QList<int>{150, 150}));
    }
}

TEST_F(SplitterTest, DragWithoutOpaqueResizeShowsABandUntilRelease)
{
    build(2, 304);
    splitter.setSizes({150, 150});
    auto* handle = splitter.findChild<YSplitterHandle*>();
    ASSERT_TRUE(handle);
    ASSERT_EQ(handle->x(), 150);

    // The press at x 1 sets the grip offset. Moving to 51 asks for 150 + 51 - 1 = 200, and since
    // the handle stays at 150 during the drag, 131 asks for 280, which snaps to 300. The band is 6
    // wide and centred on the handle: 200 + 2 - 3 = 199. Only the release applies the position to
    // the widgets.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(1, 10));
    QTest::mouseMove(handle, QPoint(51, 10));
    auto* band = splitter.findChild<compat::RubberBandOverlay*>();
    ASSERT_TRUE(band);
    EXPECT_TRUE(band->isVisible());
    EXPECT_EQ(band->geometry(), QRect(200 + kHandleWidth / 2 - 3, 0, 6, 50));
    EXPECT_EQ(splitter.sizes(), (QList<int>{150, 150})) << "widgets stay put while dragging";

    QTest::mouseMove(handle, QPoint(131, 10));
    EXPECT_EQ(band->geometry().left(), 300 + kHandleWidth / 2 - 3) << "the band shows the snapped place";
    QTest::mouseMove(handle, QPoint(51, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(51, 10));
    EXPECT_FALSE(band->isVisible());
    EXPECT_EQ(splitter.sizes(), (QList<int>{200, 100}));
    EXPECT_EQ(splitter.sizes().size(), 2) << "the band is no entry of the splitter";
}

TEST_F(SplitterTest, OpaqueDragMovesAtOnce)
{
    build(2, 304);
    splitter.setSizes({150, 150});
    splitter.setOpaqueResize(true);
    auto* handle = splitter.findChild<YSplitterHandle*>();
    QList<int> moves;
    QObject::connect(handle, &YSplitterHandle::MouseMoveSplitter, [&moves](int id) { moves.append(id); });

    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(1, 10));
    QTest::mouseMove(handle, QPoint(-49, 10));
    EXPECT_EQ(splitter.sizes(), (QList<int>{100, 200}));
    // The handle has followed to 100, so x 1 is now the same spot that was x -49 when it stood at
    // 150. The release therefore changes nothing, and a single signal is recorded.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(1, 10));
    EXPECT_EQ(moves, QList<int>{1});
    EXPECT_EQ(splitter.findChild<compat::RubberBandOverlay*>(), nullptr);
}

TEST_F(SplitterTest, AutoWidgetsShareInProportionUnlessOneHasAStretchFactor)
{
    build(2, 304);
    splitter.setSizes({100, 200});
    // 454 - 4 = 450 pixels shared at 100:200 gives 150 and 300.
    splitter.resize(454, 50);
    EXPECT_EQ(splitter.sizes(), (QList<int>{150, 300}));

    splitter.setSizes({100, 200});
    QSizePolicy policy = children[0]->sizePolicy();
    policy.setHorizontalStretch(1);
    children[0]->setSizePolicy(policy);
    // Of 600 pixels the second widget keeps its stored 200, and the one with the stretch factor
    // takes the other 400.
    splitter.resize(604, 50);
    EXPECT_EQ(splitter.sizes(), (QList<int>{400, 200})) << "the other keeps its stored size";

    splitter.setWidgetResizeMode(children[1], YSplitter::Stretch);
    splitter.setSizes({100, 100});
    splitter.resize(304, 50);
    EXPECT_EQ(splitter.sizes()[0] + splitter.sizes()[1], 300);
}

TEST_F(SplitterTest, KeepSizeAndFollowSizeHintDoNotStretch)
{
    build(2, 454);
    // The second child takes what the first leaves of the 450 pixels. KeepSize holds the 120 from
    // setSizes, giving 120 and 330; FollowSizeHint ignores it for the hint of 100, giving 100 and
    // 350.
    const struct
    {
        YSplitter::ResizeMode mode;
        int kept;
    } cases[] = {{YSplitter::KeepSize, 120}, {YSplitter::FollowSizeHint, 100}};
    for (const auto& example : cases)
    {
        splitter.setWidgetResizeMode(children[0], example.mode);
        splitter.setSizes({120, 200});
        EXPECT_EQ(splitter.sizes(), (QList<int>{example.kept, 450 - example.kept})) << example.mode;
    }
}

TEST_F(SplitterTest, RightToLeftPutsTheFirstWidgetOnTheRight)
{
    // The direction is application-wide, so it must be set back at the end or later tests would be
    // laid out mirrored. The checks here are EXPECT, which carry on after a failure and so reach
    // that reset.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    build(2, 304);
    splitter.setSizes({150, 150});
    // Coordinates still count from the left edge: the second widget fills 0 to 149, the handle 150
    // to 153 and the first widget 154 to 303.
    EXPECT_EQ(children[0]->geometry(), QRect(154, 0, 150, 50));
    EXPECT_EQ(children[1]->geometry(), QRect(0, 0, 150, 50));
    EXPECT_EQ(splitter.snapPosition(10, 1), 0) << "toward the second widget, which collapses";

    EXPECT_EQ(sizesAfterMove(100), (QList<int>{200, 100}));
    EXPECT_EQ(children[1]->geometry(), QRect(0, 0, 100, 50));
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(SplitterTest, SizeHintsAddUpTheVisibleChildren)
{
    build(2, 304);
    EXPECT_EQ(splitter.sizeHint(), QSize(100 + kHandleWidth + 100, 20));
    EXPECT_EQ(splitter.minimumSizeHint(), QSize(60 + 60, 10)) << "a handle may shrink to nothing";
    // The hidden child takes its handle's 4 pixels with it, leaving 100 of the 204.
    children[1]->hide();
    deliverPosted();
    EXPECT_EQ(splitter.sizeHint(), QSize(100, 20));
    EXPECT_FALSE(splitter.grab().isNull());
}

TEST_F(SplitterTest, StateLineWritesStoredSizesHiddenAndCollapsed)
{
    build(3, 308);
    // These sizes add up to 520 with only 300 pixels to share, yet the line shows 120 and 300: it
    // writes the sizes asked for, not those laid out.
    splitter.setSizes({120, 100, 300});
    children[1]->hide();
    deliverPosted();
    EXPECT_EQ(stateLine(), "[120,H,300]\n");

    children[1]->show();
    children[0]->hide();
    // The first child is both hidden and set to 0, and hidden wins: it is written as H, the
    // collapsed second one as 0.
    splitter.setSizes({0, 0, 100});
    EXPECT_TRUE(stateLine().startsWith("[H,0,")) << stateLine().toStdString();
}

TEST_F(SplitterTest, StateLineIsReadLeniently)
{
    build(3, 308);
    // Entries that are not read keep the 120, 130, 140 set before each case, which shows where
    // reading stopped. Text before the bracket stops it at once, and a stray x stops it after 75.
    // Spaces, a small h, a missing closing bracket and surplus entries are tolerated. An empty
    // entry counts as 0. A number too large for an int becomes 16777215, while 2147483647, the
    // largest 32-bit int, is kept.
    const struct
    {
        const char* line;
        const char* written;
    } cases[] = {
        {"  [ 100 , h , 50 ]", "[100,H,50]\n"},
        {"[70,80,90]", "[70,80,90]\n"},
        {"x[1,2,3]", "[120,130,140]\n"},
        {"", "[120,130,140]\n"},
        {"[]", "[120,130,140]\n"},
        {"[75 x 1,2]", "[75,130,140]\n"},
        {"[99999999999,H", "[16777215,H,140]\n"},
        {"[2147483647]", "[2147483647,130,140]\n"},
        {"[70,80,90,100,110]", "[70,80,90]\n"},
        {"[,5]", "[0,5,140]\n"},
    };
    for (const auto& example : cases)
    {
        // An H in an earlier case has hidden a child, which would otherwise still be written as H.
        for (QWidget* child : children)
            child->show();
        readState(QStringLiteral("[120,130,140]"));
        readState(QString::fromLatin1(example.line));
        EXPECT_EQ(stateLine(), QString::fromLatin1(example.written)) << example.line;
    }
}

TEST(SplitterOrientationTest, PolicyTurnsUnlessTheUserSetIt)
{
    YSplitter turning;
    EXPECT_EQ(turning.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(turning.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    new QWidget(&turning);
    new QWidget(&turning);
    turning.setOrientation(Qt::Vertical);
    EXPECT_EQ(turning.orientation(), Qt::Vertical);
    EXPECT_EQ(turning.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    EXPECT_EQ(turning.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // Qt sets this attribute when setSizePolicy is called from outside. The splitter's own change
    // must leave it clear, or the next turn would take the policy for the user's choice and keep
    // it.
    EXPECT_FALSE(turning.testAttribute(Qt::WA_WState_OwnSizePolicy));
    QCoreApplication::sendPostedEvents();
    auto* handle = turning.findChild<YSplitterHandle*>();
    ASSERT_TRUE(handle);
    turning.setOrientation(Qt::Horizontal);
    EXPECT_EQ(handle->orientation(), Qt::Horizontal);
    EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);

    YSplitter fixed(Qt::Vertical);
    EXPECT_EQ(fixed.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // From here on the policy is the user's, so turning must leave both directions as they are.
    fixed.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    fixed.setOrientation(Qt::Horizontal);
    EXPECT_EQ(fixed.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(fixed.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
}

TEST_F(SplitterTest, RemovingAndReorderingKeepWidgetHandleWidget)
{
    build(3, 308);
    // The order becomes third, second, first. The handles therefore follow the third widget (1)
    // and the second (3), and none follows the first.
    splitter.moveWidgetToFront(children[2]);
    splitter.moveWidgetToBack(children[0]);
    EXPECT_EQ(splitter.handleAfter(children[2]), 1);
    EXPECT_EQ(splitter.handleAfter(children[1]), 3);
    EXPECT_EQ(splitter.handleAfter(children[0]), 0);

    // Each deleted widget takes one handle along, even the front one, which has no handle before
    // it. The second widget becomes entry 0, so the handle after it changes from 3 to 1.
    delete children[2];
    deliverPosted();
    EXPECT_EQ(splitter.findChildren<YSplitterHandle*>().size(), 1);
    EXPECT_EQ(splitter.handleAfter(children[1]), 1);
    delete children[0];
    delete children[1];
    deliverPosted();
    EXPECT_TRUE(splitter.findChildren<YSplitterHandle*>().isEmpty());
    EXPECT_TRUE(splitter.sizes().isEmpty());

    auto* only = new FixedWidget(&splitter, "only");
    // A lone widget is front and back at once and has no handle to move with it.
    splitter.moveWidgetToBack(only);
    splitter.moveWidgetToFront(only);
    EXPECT_EQ(splitter.sizes().size(), 1);
    EXPECT_TRUE(splitter.findChildren<YSplitterHandle*>().isEmpty());
}

} // namespace
