/*
 * Checks that window, header and splitter states survive being written to comma-separated text and
 * read back, and what becomes of text that is damaged. Windows need exactly six items: visibility,
 * state, left, top, width and height. Headers take what they can use item by item, whereas
 * splitter sizes apply together or not at all. Most tests therefore first set a known state, then
 * feed in a bad text and compare.
 */
#include "support/widgets/widget_state_texts.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSplitter>
#include <QStandardItemModel>
#include <QWidget>

#include "support/text/delimited_text.h"
#include "support/widgets/window_placement.h"

namespace {

class WidgetStateTest : public ::testing::Test
{
protected:
    WidgetStateTest()
    {
        // One fixed screen area makes placement independent of the machine's real screens; the
        // destructor takes it away again because the setting is global.
        setScreenAreasSource([] { return QList<QRect>{QRect(0, 0, 1920, 1200)}; });
    }
    ~WidgetStateTest() override { setScreenAreasSource({}); }
};

TEST_F(WidgetStateTest, StateTextsNameEachState)
{
    EXPECT_EQ("", WidgetPersistentStateToStr(WPS_NORMAL));
    EXPECT_EQ("min", WidgetPersistentStateToStr(WPS_MINIMIZED));
    EXPECT_EQ("max", WidgetPersistentStateToStr(WPS_MAXIMIZED));
    EXPECT_EQ("full", WidgetPersistentStateToStr(WPS_FULL_SCREEN));
    EXPECT_DEATH(WidgetPersistentStateToStr(static_cast<WidgetPersistentState>(4)),
                 "Unknown WidgetPersistentState value in WidgetPersistentStateToStr");
}

TEST_F(WidgetStateTest, TextHoldsVisibilityStateAndTheGivenRectangle)
{
    const QRect rectangle(10, 20, 300, 400);
    QWidget window;
    window.setWindowState(Qt::WindowMaximized);
    window.show();
    // The rectangle comes from the caller, not from the window, so even a maximised window can be
    // stored with its normal geometry.
    EXPECT_EQ("+,max,10,20,300,400", widgetStateText(&window, rectangle));

    window.setWindowState(Qt::WindowNoState);
    const QString normal = widgetStateText(&window, rectangle);
    EXPECT_EQ("+,,10,20,300,400", normal);
    // The normal state is written as an empty item, which still counts, so the text splits into
    // six.
    EXPECT_EQ(6, splitQuoted(normal, u'"', u',').size());

    window.hide();
    EXPECT_EQ("-,,10,20,300,400", widgetStateText(&window, rectangle));
}

TEST_F(WidgetStateTest, RestoreAppliesGeometryStateAndVisibility)
{
    QWidget window;
    ASSERT_TRUE(restoreWidgetState(&window, "+,,100,50,300,200"));
    EXPECT_EQ(QRect(100, 50, 300, 200), window.geometry());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(Qt::WindowNoState, window.windowState());

    // The state is applied even though the window is hidden, so it takes effect whenever the
    // window is shown.
    ASSERT_TRUE(restoreWidgetState(&window, "-,max,100,50,300,200"));
    EXPECT_TRUE(window.isHidden());
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));

    ASSERT_TRUE(restoreWidgetState(&window, "+,full,100,50,300,200"));
    EXPECT_FALSE(window.windowState().testFlag(Qt::WindowMaximized)) << "earlier state must be cleared";
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowFullScreen));
}

TEST_F(WidgetStateTest, RestoreWithoutSixItemsChangesNothing)
{
    QWidget window;
    window.setGeometry(30, 40, 200, 100);
    // Five items, seven items and an empty text are all refused before anything is changed,
    // including the visibility.
    for (const char* text : {"+,,1,2,3", "+,,1,2,3,4,5", ""})
    {
        EXPECT_FALSE(restoreWidgetState(&window, text)) << text;
        EXPECT_EQ(QRect(30, 40, 200, 100), window.geometry()) << text;
        EXPECT_TRUE(window.isHidden()) << text;
    }
}

TEST_F(WidgetStateTest, RestoreKeepsSizesThatAreNotNumbersOrFixed)
{
    QWidget window;
    window.setGeometry(30, 40, 200, 100);
    // The usable numbers 60 and 150 are applied, while "abc" leaves the width at 200; one bad
    // number does not reject the whole text.
    ASSERT_TRUE(restoreWidgetState(&window, "+,,60,x,abc,150"));
    EXPECT_EQ(60, window.geometry().left());
    EXPECT_EQ(200, window.width());
    EXPECT_EQ(150, window.height());

    // A fixed size policy protects only its own direction: the height stays 150 although 300 is
    // asked for, and the width still becomes 250.
    window.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ASSERT_TRUE(restoreWidgetState(&window, "+,,60,70,250,300"));
    EXPECT_EQ(250, window.width());
    EXPECT_EQ(150, window.height());
}

class HeaderStateTest : public ::testing::Test
{
protected:
    HeaderStateTest() : model(1, 4), header(Qt::Horizontal) { header.setModel(&model); }

    QString order() const { return headerOrderText(&header); }

    // Declared before the header so that it exists when the header is given its model, and is
    // destroyed only after the header.
    QStandardItemModel model;
    QHeaderView header;
};

TEST_F(HeaderStateTest, OrderRoundTripsAndSkipsItemsNamingNoSection)
{
    // The last section moves to the front and the others shift right, so the text lists logical
    // sections in visual order.
    header.moveSection(3, 0);
    EXPECT_EQ("3,0,1,2", order());

    QHeaderView other(Qt::Horizontal);
    other.setModel(&model);
    restoreHeaderOrder(&other, order());
    EXPECT_EQ("3,0,1,2", headerOrderText(&other));

    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1,x,-1,7", "1,0,2,3"},
        {"1,0,3,2,0,0", "1,0,3,2"},
        {"2", "2,0,1,3"},
        {"", "0,1,2,3"},
    };
    for (const auto& c : cases)
    {
        // Puts the natural order back first, so that no case builds on the result of the one
        // before.
        restoreHeaderOrder(&header, "0,1,2,3");
        restoreHeaderOrder(&header, c.text);
        EXPECT_EQ(c.expected, order()) << c.text;
    }
}

TEST_F(HeaderStateTest, SizesRoundTripAndKeepBadItems)
{
    restoreHeaderSizes(&header, "50,60,70,80");
    EXPECT_EQ("50,60,70,80", headerSizesText(&header));

    // "x" and -5 leave 60 and 70 as they were without shifting later items, and the two sizes
    // beyond the fourth section are ignored.
    restoreHeaderSizes(&header, "90,x,-5,100,110,120");
    EXPECT_EQ("90,60,70,100", headerSizesText(&header));
}

TEST_F(HeaderStateTest, SortIndicatorRoundTripsAndIgnoresBadSections)
{
    header.setSortIndicator(2, Qt::AscendingOrder);
    QString section;
    QString orderText;
    headerSortState(&header, &section, &orderText);
    EXPECT_EQ("2", section);
    // The stored text is "1" for ascending and "0" for descending, the reverse of the values of
    // Qt::SortOrder, so the enum must not be written or read directly.
    EXPECT_EQ("1", orderText);

    QString untouched = "kept";
    // Both outputs are needed: with one pointer null, the other string is not written either.
    headerSortState(&header, &untouched, nullptr);
    EXPECT_EQ("kept", untouched);

    restoreHeaderSort(&header, "1", "0");
    EXPECT_EQ(1, header.sortIndicatorSection());
    EXPECT_EQ(Qt::DescendingOrder, header.sortIndicatorOrder());
    restoreHeaderSort(&header, "3", "x");
    EXPECT_EQ(3, header.sortIndicatorSection());
    EXPECT_EQ(Qt::DescendingOrder, header.sortIndicatorOrder());

    // The first bad value, 4, is one past the last section. The order "1" would mean ascending, so
    // a sort that is still descending shows that the whole call was ignored.
    for (const char* bad : {"4", "-2", "x"})
    {
        restoreHeaderSort(&header, bad, "1");
        EXPECT_EQ(3, header.sortIndicatorSection()) << bad;
        EXPECT_EQ(Qt::DescendingOrder, header.sortIndicatorOrder()) << bad;
    }
    restoreHeaderSort(nullptr, "1", "1");
}

TEST(SplitterStateTest, SizesApplyOnlyWhenEveryItemIsASize)
{
    QSplitter splitter;
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    // The handle's width is added so that the two panes share exactly 300 pixels; with any other
    // total the splitter would rescale 100 and 200.
    splitter.resize(300 + splitter.handleWidth(), 100);
    splitter.show();

    restoreSplitterSizes(&splitter, "100,200");
    const QString applied = splitterSizesText(&splitter);
    EXPECT_EQ("100,200", applied);

    // "200,x" starts with a usable size and "-5,305" adds up to 300, yet neither may be applied in
    // part. The trailing comma in the last text adds an empty third item, which is no size.
    for (const char* bad : {"x", "200,x", "-5,305", "150,150,"})
    {
        restoreSplitterSizes(&splitter, bad);
        EXPECT_EQ(applied, splitterSizesText(&splitter)) << bad;
    }
}

} // namespace
