/*
 * Tests a list whose rows are widgets that join it on construction and leave it on deletion. One
 * selectable row at a time is current; arrow keys, clicks and setCurrent() move it, and rows that
 * are not selectable are passed over. KeyedRow supplies the sort key and counts how often it is
 * told that its current state changed.
 */
#include "toolkit/lists/widget_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class KeyedRow : public WidgetListItem
{
public:
    KeyedRow(WidgetList* list, QString key, bool selectable = true)
        : WidgetListItem(list, selectable), key_(std::move(key))
    {}
    QString sortKey() const override { return key_; }
    // Called on the row that loses the state as well as on the one that gains it.
    void currentChanged() override { ++changes; }
    int changes = 0;

private:
    QString key_;
};

// A key event starts out accepted, so false means that the list explicitly ignored it.
bool sendKey(QWidget* widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

} // namespace

TEST(WidgetList, KeysMoveOverSelectableRowsOnly)
{
    WidgetList list(nullptr, 2);
    auto* header = new KeyedRow(&list, "h", false);
    auto* a = new KeyedRow(&list, "a");
    auto* gap = new KeyedRow(&list, "g", false);
    auto* b = new KeyedRow(&list, "b");
    EXPECT_EQ(list.current(), a) << "the first selectable row added";

    EXPECT_TRUE(sendKey(&list, Qt::Key_Down));
    EXPECT_EQ(list.current(), b);
    // Becoming current when it was added is not part of this count.
    EXPECT_EQ(a->changes, 1) << "told it stopped being current";
    EXPECT_EQ(b->changes, 1);
    EXPECT_TRUE(sendKey(&list, Qt::Key_Down)) << "accepted at the end too";
    EXPECT_EQ(list.current(), b);
    EXPECT_TRUE(sendKey(&list, Qt::Key_Up));
    EXPECT_EQ(list.current(), a);
    EXPECT_TRUE(sendKey(&list, Qt::Key_Up));
    EXPECT_EQ(list.current(), a);
    EXPECT_FALSE(sendKey(&list, Qt::Key_Left)) << "other keys go to the parent";

    // Neither a call nor a click can make a row current that is not selectable.
    list.setCurrent(gap);
    list.setCurrent(header);
    EXPECT_EQ(list.current(), a);
    QTest::mouseClick(gap, Qt::LeftButton);
    EXPECT_EQ(list.current(), a);
    // Focus follows the current row: it alone accepts focus, so b gave up its policy when a became
    // current again.
    EXPECT_EQ(a->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
}

TEST(WidgetList, ClickOnAChildSelectsItsRow)
{
    WidgetList list(nullptr, 0);
    new KeyedRow(&list, "a");
    auto* b = new KeyedRow(&list, "b");
    // The line edit handles the press itself and does not pass it on, so the list has to notice
    // clicks on children of a row.
    auto* edit = new QLineEdit(b);
    QCoreApplication::sendPostedEvents(); // the child-inserted event comes after
                                          // construction
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(list.current(), b);
}

TEST(WidgetList, RemovingTheCurrentRowMovesOn)
{
    WidgetList list(nullptr, 0);
    auto* a = new KeyedRow(&list, "a");
    auto* b = new KeyedRow(&list, "b");
    // Sits between b and c, so that removing b has to skip it on the way to c. At the end it is
    // the one row left, and nothing is current.
    new KeyedRow(&list, "x", false);
    auto* c = new KeyedRow(&list, "c");
    list.setCurrent(b);
    delete b;
    EXPECT_EQ(list.current(), c) << "the next selectable row";
    delete c;
    EXPECT_EQ(list.current(), a) << "the previous one when it was the last";
    delete a;
    EXPECT_EQ(list.current(), nullptr);
    EXPECT_EQ(list.items().size(), 1u);
}

TEST(WidgetList, SortIsStableAndKeepsTheCurrentRow)
{
    // On the heap, so that the list and its rows can be destroyed inside the test.
    auto* list = new WidgetList(nullptr, 0);
    auto* b1 = new KeyedRow(list, "b");
    auto* a = new KeyedRow(list, "a");
    auto* b2 = new KeyedRow(list, "b");
    auto* c = new KeyedRow(list, "c");
    auto* b3 = new KeyedRow(list, "b");
    list->setCurrent(b2);
    list->sort();
    // The rows start as b1, a, b2, c, b3; those with key b keep that order between a and c.
    const std::vector<WidgetListItem*> expected{a, b1, b2, b3, c};
    EXPECT_EQ(list->items(), expected);
    EXPECT_EQ(list->current(), b2);
    delete list; // rows go with it, without assertions
}
