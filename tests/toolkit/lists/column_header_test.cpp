/*
 * Checks how a Header divides its width among column sections and how hiding, reordering and
 * resizing act on them. Each test builds ThreeColumns, whose header is never shown, so layout()
 * has to be called by hand after a change before sections() is read. Results come back in two
 * ways: through the header's getters and through the signals columnsChanged and changed, which the
 * fixture records. The pixel positions in the mouse tests rest on the 331-pixel layout that the
 * first test pins down.
 */
#include "toolkit/lists/column_header.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

const int kHeight = 40;

struct ThreeColumns
{
    explicit ThreeColumns(int width = 331)
    {
        header.resize(width, kHeight);
        for (const char* title : {"A", "B", "C"})
            header.addColumn(title);
        // Connected after the columns are added, so signals from addColumn go unrecorded; the
        // layout() below fills columns.
        QObject::connect(&header, &Header::columnsChanged, [this](const Header::Columns& c) { columns = c; });
        QObject::connect(&header, &Header::changed, [this] { ++changes; });
        layout();
    }
    void layout() { header.headerLayout()->setGeometry(QRect(0, 0, header.width(), kHeight)); }
    // Takes a position from the left, not a column id: once column 0 is removed, position 0 holds
    // column 1.
    QWidget* title(size_t position) const { return header.headerLayout()->entries()[position].item->widget(); }
    std::vector<double> shares() const
    {
        std::vector<double> out;
        for (const auto& entry : header.headerLayout()->entries())
            out.push_back(entry.share);
        return out;
    }
    std::vector<size_t> ids() const
    {
        std::vector<size_t> out;
        for (const Header::Section& section : header.sections())
            out.push_back(section.column);
        return out;
    }
    // The changed button is the left one for every event type, moves included; buttons alone tells
    // whether it is still held.
    void mouse(QEvent::Type type, int x, Qt::MouseButtons buttons)
    {
        const QPointF point(x, kHeight / 2);
        QMouseEvent event(type, point, header.mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&header, &event);
    }

    Header header{false};
    Header::Columns columns;
    int changes = 0;
};

using Sections = Header::Sections;

} // namespace

TEST(Header, EqualSharesOf331Pixels)
{
    ThreeColumns t;
    // 3 + 105 + 5 + 105 + 5 + 105 + 3 = 331, which leaves 315 pixels to share out.
    EXPECT_EQ(t.header.sections(), (Sections{{3, 105, 0}, {113, 105, 1}, {223, 105, 2}}));
    EXPECT_EQ(t.columns, (Header::Columns{{109, 0}, {110, 1}, {109, 2}}));
}

TEST(Header, AMinimumWiderThanItsShareIsFixedAndTheRestGoesLast)
{
    ThreeColumns t;
    t.title(0)->setMinimumWidth(200);
    t.layout();
    // 115 pixels left for two thirds: 57 each, the rounding pixel to the last.
    EXPECT_EQ(t.header.sections(), (Sections{{3, 200, 0}, {208, 57, 1}, {270, 58, 2}}));
}

TEST(Header, NewColumnsTakeAShareBeforeNormalising)
{
    ThreeColumns even;
    even.header.addColumn("D");
    for (double share : even.shares())
        EXPECT_DOUBLE_EQ(share, 0.25);

    ThreeColumns t;
    t.header.setDescriptors({{0.5, 0, true}, {0.3, 1, true}, {0.2, 2, true}});
    t.header.addColumn("D");
    // D joins with a share of one third, the sum becomes 4/3 and each share is divided by it: 0.5
    // becomes 0.375 and D's third becomes 0.25.
    const std::vector<double> expected{0.375, 0.225, 0.15, 0.25};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(t.shares()[i], expected[i], 1e-12) << i;
}

TEST(Header, RemovingAColumnKeepsTheOtherIds)
{
    ThreeColumns t;
    QWidget* first = t.title(0);
    // A layout item does not own its widget, so both are deleted here, and the widget is looked up
    // before its item goes.
    delete t.header.headerLayout()->takeAt(0);
    delete first;
    t.layout();
    EXPECT_EQ(t.ids(), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(t.header.headerLayout()->takeAt(-1), nullptr);
    EXPECT_EQ(t.header.headerLayout()->takeAt(2), nullptr);
    t.header.addColumn("D");
    t.layout();
    // Two columns remain, but id 2 is still in use by C, so an id taken from the count would
    // repeat.
    EXPECT_EQ(t.ids(), (std::vector<size_t>{1, 2, 3})) << "a new id, never a repeated one";
}

TEST(Header, HiddenColumnKeepsItsShareAndReportsZeroWidth)
{
    ThreeColumns t;
    const int before = t.changes;
    t.header.hideColumn(1);
    EXPECT_EQ(t.changes, before + 1);
    t.header.hideColumn(1);
    EXPECT_EQ(t.changes, before + 1) << "already hidden";
    t.layout();
    EXPECT_DOUBLE_EQ(t.shares()[1], 1.0 / 3);
    ASSERT_EQ(t.header.sections().size(), 3u);
    EXPECT_EQ(t.header.sections()[1].width, 0u);
    EXPECT_EQ(t.columns[1].width, 0u);
    // This comes to 328, the same total as with three visible columns (109 + 110 + 109): the other
    // two take over the hidden one's room.
    EXPECT_EQ(t.columns[0].width + t.columns[2].width, 331u - 1 - 10 + 4 + 5 - 1);

    std::vector<Header::Descriptor> saved;
    t.header.descriptors(saved);
    EXPECT_FALSE(saved[1].visible);
    // Shown again first, so that only the restored descriptors can have hidden it.
    t.header.showColumn(1);
    t.header.setDescriptors(saved);
    EXPECT_TRUE(t.title(1)->isHidden());
}

TEST(Header, ReorderByRelease)
{
    ThreeColumns t;
    // The third section spans 223 to 327, so 250 grabs whichever column stands last at the time.
    t.mouse(QEvent::MouseButtonPress, 250, Qt::LeftButton); // on C
    t.mouse(QEvent::MouseButtonRelease, 330, Qt::NoButton); // right of the last
    t.layout();
    EXPECT_EQ(t.ids(), (std::vector<size_t>{0, 1, 2}));

    t.mouse(QEvent::MouseButtonPress, 250, Qt::LeftButton);
    t.mouse(QEvent::MouseButtonRelease, 1, Qt::NoButton); // left of the first
    t.layout();
    EXPECT_EQ(t.ids(), (std::vector<size_t>{2, 0, 1}));

    t.mouse(QEvent::MouseButtonPress, 250, Qt::LeftButton); // now on B
    // The gap from 108 to 112 counts with the section on its left, so B takes C's place at the
    // front.
    t.mouse(QEvent::MouseButtonRelease, 110, Qt::NoButton); // the gap after C
    t.layout();
    EXPECT_EQ(t.ids(), (std::vector<size_t>{1, 2, 0}));
}

TEST(Header, GapDragMovesShareBetweenNeighbours)
{
    ThreeColumns t;
    t.mouse(QEvent::MouseButtonPress, 110, Qt::LeftButton); // the gap after A
    t.mouse(QEvent::MouseMove, 130, Qt::LeftButton);
    EXPECT_GT(t.shares()[0], 1.0 / 3);
    EXPECT_LT(t.shares()[1], 1.0 / 3);
    EXPECT_DOUBLE_EQ(t.shares()[2], 1.0 / 3);
    // Counted after the move, so that only what the release itself reports is measured.
    const int changesBefore = t.changes;
    t.mouse(QEvent::MouseButtonRelease, 130, Qt::NoButton);
    EXPECT_EQ(t.changes, changesBefore + 1) << "the end of a resize reports";
}

TEST(Header, GapDragThatShrinksNothingMovesNothing)
{
    ThreeColumns t;
    // An equal share is 105 pixels, below the minimum of 107, so neither neighbour can give way:
    // not B on the drag to the right, nor A on the drag to the left.
    for (size_t i = 0; i < 3; ++i)
        t.title(i)->setMinimumWidth(107); // each share is already at its minimum
    t.layout();
    const std::vector<double> before = t.shares();
    t.mouse(QEvent::MouseButtonPress, 110, Qt::LeftButton);
    t.mouse(QEvent::MouseMove, 140, Qt::LeftButton);
    t.mouse(QEvent::MouseMove, 80, Qt::LeftButton);
    EXPECT_EQ(t.shares(), before);
}
