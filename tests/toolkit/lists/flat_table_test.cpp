/*
 * Checks FlatTable, which joins a Header, a ListView and a column menu and has to keep the three
 * in step. Most tests build a shown Table, act on it through synthesized mouse events or direct
 * calls, let queued events run with settle(), and then compare visibility, order, widths or
 * sorting. Two numberings run through the tests: column ids, fixed when a column is added, and
 * positions, which follow the header's present order. Cell tips, the stripes below the rows,
 * update locking and the one-row size are checked on their own.
 */
#include "toolkit/lists/flat_table.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "toolkit/widgets/functor_menu.h"
#include "toolkit/lists/list_view.h"

namespace {

using Entries = std::vector<std::pair<QString, bool>>;

// Handling one posted event may post another, as when a layout request leads to a resize, so
// several rounds are run. It does not wait for timers that are due later.
void settle()
{
    for (int i = 0; i < 3; ++i)
    {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

class RecordingTips : public FlatTable::TipProvider
{
public:
    QString tip(QTreeWidgetItem* item, int column) override
    {
        // Recorded even when the answer is empty, so a test can tell a supplier that had nothing
        // to say from one that was not asked.
        asked.emplace_back(item, column);
        return text;
    }

    QString text;
    std::vector<std::pair<QTreeWidgetItem*, int>> asked;
};

// A shown table with the columns A, B and C and rows keyed by column 0.
struct Table
{
    explicit Table(bool clickable = false, bool optionalB = false) : table(nullptr, &tips, clickable, false)
    {
        table.resize(400, 300);
        table.addColumn("A", false, Qt::AlignLeft);
        table.addColumn("B", optionalB, Qt::AlignRight);
        table.addColumn("C", false, Qt::AlignLeft);
        // Connected after the columns are added. Showing the table may still count, so tests
        // compare with a value read beforehand instead of zero.
        QObject::connect(&table, &FlatTable::changed, [this] { ++changes; });
        table.show();
        settle();
    }

    ListViewItem* addRow(const QString& key, const QString& name)
    {
        auto* row = new ListViewItem(table.listView()->rootItem);
        row->setText(0, key);
        row->setText(1, name);
        return row;
    }

    // Joins the texts of column B from top to bottom, which makes the order of the rows one short
    // string.
    QString rowNames() const
    {
        QString names;
        const ListViewRootItem* root = table.listView()->rootItem;
        for (int i = 0; i < root->childCount(); ++i)
            names += root->child(i)->text(1);
        return names;
    }

    QPoint sectionCentre(size_t position) const
    {
        // Indexed by position; after a reorder it gives the centre of whichever column now stands
        // there.
        const Header::Section& section = table.header()->sections()[position];
        return QPoint(static_cast<int>(section.left + section.width / 2), table.header()->height() / 2);
    }

    void mouse(QEvent::Type type, const QPoint& point, Qt::MouseButton button)
    {
        // buttons is the state after the event, so a release reports none held although button
        // still names the one let go.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, point, table.header()->mapToGlobal(point), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(table.header(), &event);
    }

    // The column menu's entries as it pops up on a right press on the
    // header; null when it stays shut.
    QMenu* openColumnMenu()
    {
        // The press returns with the menu still open, so the popup can be inspected and used from
        // the test's own code.
        mouse(QEvent::MouseButtonPress, QPoint(1, 1), Qt::RightButton);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    static Entries entries(const QMenu* menu)
    {
        Entries out;
        for (const QAction* action : menu->actions())
            out.emplace_back(action->text(), action->isChecked());
        return out;
    }

    // Picks an entry the way a click does, with the menu shut from a timer.
    static void pick(QMenu* menu, int index)
    {
        // trigger() runs the action but does not shut the popup as a real click would. The timer
        // is set beforehand and fires as soon as events are processed, at the latest in settle().
        QTimer::singleShot(0, [] { functor::FunctorMenu::closeAll(); });
        menu->actions()[index]->trigger();
        settle();
    }

    // Goes by column id, so a reorder does not change the order of the answers.
    std::vector<bool> visibility() const
    {
        return {table.isColumnVisible(0), table.isColumnVisible(1), table.isColumnVisible(2)};
    }

    // Declared before the table, which is given its address: the tips are constructed first and
    // destroyed last.
    RecordingTips tips;
    FlatTable table;
    int changes = 0;
};

} // namespace

TEST(FlatTable, ClickingTitlesTogglesTheSortOrder)
{
    Table t(true);
    t.addRow("b", "1");
    t.addRow("a", "2");
    t.addRow("c", "3");
    QWidget* titleA = t.table.header()->headerLayout()->entries()[0].item->widget();
    QWidget* titleB = t.table.header()->headerLayout()->entries()[1].item->widget();
    struct Step
    {
        QWidget* title;
        int column;
        bool ascending;
    };
    // A click on the sorted column flips its order, and a click on another starts ascending. The
    // fifth step shows that nothing is remembered: A was ascending before B was clicked and is
    // ascending again, not flipped.
    const Step steps[] = {{titleA, 0, true}, {titleA, 0, false}, {titleA, 0, true},
                          {titleB, 1, true}, {titleA, 0, true},  {titleA, 0, false}};
    const int changesBefore = t.changes;
    int clicks = 0;
    for (const Step& step : steps)
    {
        // Sent to the title widget itself, in its own coordinates; a click is a press and a
        // release on the same title.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), step.title->mapToGlobal(QPointF(1, 1)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), step.title->mapToGlobal(QPointF(1, 1)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(step.title, &press);
        QApplication::sendEvent(step.title, &release);
        ++clicks;
        const FlatTable::Sorting sorting = t.table.sorting();
        EXPECT_EQ(sorting.column, step.column) << "click " << clicks;
        EXPECT_EQ(sorting.ascending, step.ascending) << "click " << clicks;
        EXPECT_EQ(t.changes, changesBefore + clicks);
    }
    // The last step sorts by A descending, so the keys run c, b, a and their names 3, 1, 2.
    EXPECT_EQ(t.rowNames(), "312");
}

TEST(FlatTable, OptionalColumnsStayHiddenUntilTheUserShowsThem)
{
    Table t(false, true);
    // Being optional does not hide B by itself; the first call of setOptionalColumnsShown does,
    // whichever value it is given.
    EXPECT_EQ(t.visibility(), (std::vector<bool>{true, true, true}));

    // With true the optional columns are merely offered in the menu, so B stays hidden for both
    // values.
    for (const bool shown : {true, false})
    {
        t.table.setOptionalColumnsShown(shown);
        settle();
        EXPECT_EQ(t.visibility(), (std::vector<bool>{true, false, true})) << shown;
    }

    QMenu* menu = t.openColumnMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(Table::entries(menu), (Entries{{"A", true}, {"C", true}}));
    // Closed before the next one opens, so that activePopupWidget() cannot return this menu again.
    menu->close();

    t.table.setOptionalColumnsShown(true);
    menu = t.openColumnMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(Table::entries(menu), (Entries{{"A", true}, {"B", false}, {"C", true}}));
    Table::pick(menu, 1);
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_EQ(t.visibility(), (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(t.table.columns()[1].hidden);

    // Takes B away although the user had switched it on.
    t.table.setOptionalColumnsShown(false);
    settle();
    EXPECT_EQ(t.visibility(), (std::vector<bool>{true, false, true}));
}

TEST(FlatTable, AColumnTheUserHidStaysHiddenAndDescriptorsShowItAgain)
{
    Table t;
    t.table.toggleColumn(0);
    settle();
    EXPECT_TRUE(t.table.columns()[0].hidden);
    // Offering the optional columns must not bring back an ordinary column that the user hid.
    t.table.setOptionalColumnsShown(true);
    settle();
    EXPECT_EQ(t.visibility(), (std::vector<bool>{false, true, true}));

    std::vector<Header::Descriptor> dsc;
    t.table.descriptors(dsc);
    // Two descriptors for three columns. The checks below see only the state after the complete
    // set that follows.
    t.table.setDescriptors({dsc[0], dsc[1]});
    dsc[0].visible = true;
    // The order of the descriptors is the order of the columns: C, B, A, hence column 2 at
    // position 0.
    std::swap(dsc[0], dsc[2]);
    t.table.setDescriptors(dsc);
    settle();
    EXPECT_EQ(t.visibility(), (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(t.table.columns()[0].hidden);
    EXPECT_EQ(t.table.sectionAt(0), 2);
    EXPECT_EQ(t.table.sectionAt(2), 0);
}

TEST(FlatTable, TheColumnMenuFollowsAReorder)
{
    Table t;
    // Drop C on A: C takes A's place.
    t.mouse(QEvent::MouseButtonPress, t.sectionCentre(2), Qt::LeftButton);
    t.mouse(QEvent::MouseButtonRelease, t.sectionCentre(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(t.table.sectionAt(0), 2);
    EXPECT_EQ(t.table.sectionAt(1), 0);
    EXPECT_EQ(t.table.sectionAt(2), 1);

    QMenu* menu = t.openColumnMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(Table::entries(menu), (Entries{{"C", true}, {"A", true}, {"B", true}}));
    // Entry 1 is A, whose id is 0. Taking the entry's index for a column id would hide B instead.
    Table::pick(menu, 1);
    EXPECT_EQ(t.visibility(), (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(t.table.columns()[0].hidden);
    EXPECT_FALSE(t.table.columns()[2].hidden);
}

TEST(FlatTable, ListColumnsTakeTheHeadersWidthsAndOrder)
{
    Table t;
    const QHeaderView* list = t.table.listView()->header();
    Header::Columns columns;
    QObject::connect(t.table.header(), &Header::columnsChanged, [&](const Header::Columns& c) { columns = c; });
    t.table.header()->hideColumn(1);
    settle();
    ASSERT_EQ(columns.size(), 3u);
    // The reported widths come in header order, so each is matched to its list column by id and
    // not by its place in the vector.
    for (const Header::Column& column : columns)
        EXPECT_EQ(list->sectionSize(static_cast<int>(column.column)), static_cast<int>(column.width));
    EXPECT_EQ(list->sectionSize(1), 0);
    EXPECT_GT(list->sectionSize(0), 0);
}

TEST(FlatTable, CellTipsComeFromTheSupplier)
{
    Table t;
    ListViewItem* row = t.addRow("a", "1");
    settle();
    QWidget* viewport = t.table.listView()->viewport();
    const QRect cell = t.table.listView()->visualItemRect(row);
    const int xInB = t.table.listView()->header()->sectionPosition(1) + 2;
    const QPoint pos(xInB, cell.center().y());

    // The empty text comes first: the supplier is asked once in either case, and the tip checked
    // afterwards can only stem from the second round.
    for (const QString& text : {QString(), QStringLiteral("tip of B")})
    {
        t.tips.text = text;
        t.tips.asked.clear();
        QHelpEvent event(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
        QApplication::sendEvent(viewport, &event);
        ASSERT_EQ(t.tips.asked.size(), 1u);
        EXPECT_EQ(t.tips.asked[0], std::make_pair(static_cast<QTreeWidgetItem*>(row), 1));
    }
    EXPECT_EQ(QToolTip::text(), "tip of B");
    QToolTip::hideText();

    t.tips.asked.clear();
    // Below the only row there is no item, so the supplier must not be called with a null one.
    const QPoint below(xInB, cell.bottom() + 40);
    QHelpEvent event(QEvent::ToolTip, below, viewport->mapToGlobal(below));
    QApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(t.tips.asked.empty());
}

TEST(FlatTable, StripesContinueTheRowsAndFollowTheShadowColour)
{
    Table t;
    ListViewItem* first = t.addRow("a", "1");
    t.addRow("b", "2");
    t.addRow("c", "3");
    settle();
    ListView* view = t.table.listView();
    const int h = view->visualItemRect(first).height();
    ASSERT_GT(h, 0);
    // The last probe lies in the sixth band, which has to fit into the viewport.
    ASSERT_LE(6 * h, view->viewport()->height());
    // Opaque colours: the style's own shadow may be translucent.
    for (const QColor& shadow : {QColor(90, 90, 200), QColor(20, 160, 40)})
    {
        QPalette palette = view->palette();
        palette.setColor(QPalette::Active, QPalette::Shadow, shadow);
        view->setPalette(palette);
        const QImage image = view->viewport()->grab().toImage();
        // Three rows: the fourth band is the first below them.
        EXPECT_EQ(image.pixelColor(5, 3 * h), shadow);
        EXPECT_EQ(image.pixelColor(5, 4 * h - 1), shadow);
        EXPECT_EQ(image.pixelColor(5, 4 * h + h / 2), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(5, 5 * h + h / 2), shadow);
    }
}

TEST(FlatTable, UpdateLockersRestoreWhatTheyFound)
{
    Table t;
    QWidget* viewport = t.table.listView()->viewport();
    {
        const FlatTable::UpdateLocker outer(&t.table);
        EXPECT_FALSE(viewport->updatesEnabled());
        {
            const FlatTable::UpdateLocker inner(&t.table);
        }
        // The inner locker found updates already disabled and leaves them so; switching them on
        // regardless would end the outer lock too early.
        EXPECT_FALSE(viewport->updatesEnabled());
    }
    EXPECT_TRUE(viewport->updatesEnabled());
}

TEST(FlatTable, AOneRowViewAsksForOneRowOnly)
{
    FlatTable oneRow(nullptr, nullptr, false, true);
    const ListView* view = oneRow.listView();
    // With a font 16 pixels high this is 16 + 5 + 4 = 25. The minimum is the same, so a layout
    // cannot squeeze the row.
    EXPECT_EQ(view->sizeHint(), QSize(0, view->fontMetrics().height() + 5 + 2 * 2));
    EXPECT_EQ(view->minimumSizeHint(), view->sizeHint());
}
