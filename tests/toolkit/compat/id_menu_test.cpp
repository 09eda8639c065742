/*
 * Checks a menu whose items are addressed by integer ids instead of QAction pointers. Ids are
 * generated or given on insertion, then used to find, change and remove items, and a choice comes
 * back as an id from both exec and the activated signal. Tests that open a menu queue their key
 * presses with a zero timer beforehand, because exec blocks until the menu closes.
 */
#include "toolkit/compat/id_menu.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using compat::IdMenu;

TEST(IdMenuTest, EveryActionGetsAnIdAndGivenIdsAreKept)
{
    IdMenu menu(nullptr, "ids");
    const int first = menu.insertItem(QStringLiteral("first"));
    const int given = menu.insertItem(QStringLiteral("given"), 7);
    const int separator = menu.insertSeparator();
    // An action added through the plain QMenu call has no id returned to the caller, so the test
    // reads it with idOf.
    QAction* added = menu.addAction(QStringLiteral("added"));
    IdMenu other;
    const int elsewhere = other.insertItem(QStringLiteral("elsewhere"));
    // Index 0 puts this item ahead of those inserted earlier, and passing NO_ID asks for a
    // generated id.
    const int front = menu.insertItem(QStringLiteral("front"), IdMenu::NO_ID, 0);

    EXPECT_EQ(menu.objectName(), QStringLiteral("ids"));
    EXPECT_EQ(given, 7);
    // Generated ids lie below NO_ID, which keeps them apart from a given id such as 7.
    for (const int assigned : {first, separator, elsewhere, front})
        EXPECT_LT(assigned, IdMenu::NO_ID);
    // Listed in menu order, so position i must match idAt(i): front is at 0, first at 1, given at
    // 2. The separator takes up an id and a position too.
    const QList<int> ids{front, first, given, separator, IdMenu::idOf(added)};
    EXPECT_EQ(QSet<int>(ids.begin(), ids.end()).size(), 5);
    EXPECT_FALSE(ids.contains(elsewhere));
    for (int i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ(menu.idAt(i), ids.at(i));
        EXPECT_EQ(menu.indexOf(ids.at(i)), i);
    }
    EXPECT_EQ(menu.idAt(ids.size()), IdMenu::NO_ID);
    EXPECT_EQ(menu.indexOf(IdMenu::NO_ID), -1);
    EXPECT_EQ(menu.findItem(elsewhere), nullptr);
    EXPECT_EQ(menu.text(given), QStringLiteral("given"));
}

TEST(IdMenuTest, ItemStateByIdIgnoresUnknownIds)
{
    IdMenu menu;
    const int id = menu.insertItem(QStringLiteral("item"));
    const int unknown = 4711;

    menu.setItemEnabled(id, false);
    // The item was never made checkable. Setting its check state has to do that as well, as
    // isCheckable confirms below.
    menu.setItemChecked(id, true);
    menu.setItemVisible(id, false);
    menu.changeItem(id, QStringLiteral("renamed"));
    // These calls must leave the real item alone: had one reached it, it would be enabled again,
    // renamed to "x" or removed.
    for (const int ignored : {unknown, int(IdMenu::NO_ID)})
    {
        menu.setItemEnabled(ignored, true);
        menu.setItemChecked(ignored, true);
        menu.changeItem(ignored, QStringLiteral("x"));
        menu.removeItem(ignored);
    }

    EXPECT_FALSE(menu.isItemEnabled(id));
    EXPECT_TRUE(menu.isItemChecked(id));
    EXPECT_TRUE(menu.findItem(id)->isCheckable());
    EXPECT_FALSE(menu.isItemVisible(id));
    EXPECT_EQ(menu.text(id), QStringLiteral("renamed"));
    // Queries for an unknown id answer false or an empty string.
    EXPECT_FALSE(menu.isItemEnabled(unknown));
    EXPECT_EQ(menu.text(unknown), QString());
    EXPECT_EQ(menu.count(), 1);

    menu.removeItem(id);
    EXPECT_EQ(menu.count(), 0);
}

TEST(IdMenuTest, ExecReportsTheChosenIdBeforeReturning)
{
    IdMenu menu;
    menu.insertItem(QStringLiteral("a"));
    const int b = menu.insertItem(QStringLiteral("b"));
    bool returned = false;
    QList<int> reported;
    // Runs while exec is still on the stack; the flag shows that the signal comes before exec
    // returns.
    QObject::connect(&menu, &IdMenu::activated, [&](int id) {
        EXPECT_FALSE(returned);
        reported << id;
    });
    // Fires once the event loop inside exec is running, when the menu is open and can take the
    // key.
    QTimer::singleShot(0, &menu, [&] {
        menu.setActiveAction(menu.findItem(b));
        QTest::keyClick(&menu, Qt::Key_Return);
    });

    const int chosen = menu.exec(QPoint(10, 10));
    returned = true;

    EXPECT_EQ(chosen, b);
    EXPECT_EQ(reported, QList<int>{b});
}

TEST(IdMenuTest, ClosingWithoutChoiceReturnsNoId)
{
    IdMenu menu;
    menu.insertItem(QStringLiteral("a"));
    QSignalSpy activated(&menu, &IdMenu::activated);
    QTimer::singleShot(0, &menu, [&] { QTest::keyClick(&menu, Qt::Key_Escape); });

    // Escape closes the menu without a choice, so exec gives NO_ID and nothing is signalled.
    EXPECT_EQ(menu.exec(QPoint(10, 10), 0), IdMenu::NO_ID);
    EXPECT_EQ(activated.size(), 0);
}

TEST(IdMenuTest, ItemsCanCallReceivers)
{
    IdMenu menu;
    QAction target;
    QSignalSpy toggled(&target, &QAction::toggled);
    target.setCheckable(true);
    const int id =
        menu.insertItem(QStringLiteral("toggle"), &target, SLOT(toggle()), QKeySequence(Qt::CTRL | Qt::Key_T));

    // Triggering the action directly shows that the receiver is called without the menu being
    // open.
    menu.findItem(id)->trigger();

    EXPECT_EQ(toggled.size(), 1);
    EXPECT_EQ(menu.findItem(id)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    // Connecting an id the menu does not hold reports false.
    EXPECT_FALSE(menu.connectItem(4711, &target, SLOT(toggle())));
}

// Chosen through the open popups, a sub-menu's item reaches the parent too.
TEST(IdMenuTest, SubMenuChoiceReachesTheParent)
{
    IdMenu parent;
    IdMenu sub;
    const int inner = sub.insertItem(QStringLiteral("inner"));
    const int entry = parent.insertItem(QStringLiteral("more"), &sub);
    QSignalSpy parentReports(&parent, &IdMenu::activated);
    QSignalSpy subReports(&sub, &IdMenu::activated);
    QTimer::singleShot(0, &parent, [&] {
        // The order matters: the entry must be active before the Right key can open its sub-menu,
        // and only then can the inner item be chosen there.
        parent.setActiveAction(parent.findItem(entry));
        QTest::keyClick(&parent, Qt::Key_Right);
        sub.setActiveAction(sub.findItem(inner));
        QTest::keyClick(&sub, Qt::Key_Return);
    });

    // The parent's exec returns an id that belongs to the sub-menu. It cannot be mistaken for one
    // of the parent's, since generated ids differ between menus.
    EXPECT_EQ(parent.exec(QPoint(10, 10)), inner);

    ASSERT_EQ(subReports.size(), 1);
    ASSERT_EQ(parentReports.size(), 1);
    // The parent reports the inner item, not the "more" entry that led to it, and does so only
    // once.
    EXPECT_EQ(parentReports.at(0).at(0).toInt(), inner);
}

} // namespace
