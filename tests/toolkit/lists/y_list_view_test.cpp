/*
 * Tests that the Delete key removes the current row through the model, and that itemDeleted is
 * emitted with the row's text only when the removal succeeded. Keys are sent to a view over a
 * string list model, and a signal spy records what was reported.
 */
#include "toolkit/lists/y_list_view.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

namespace {

class FixedListModel : public QStringListModel
{
public:
    using QStringListModel::QStringListModel;
    // Refuses any removal, so the view sees a valid current row that cannot be deleted.
    bool removeRows(int, int, const QModelIndex&) override { return false; }
};

TEST(YListViewTest, DeleteRemovesTheCurrentRow)
{
    QStringListModel model({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    YListView view;
    view.setModel(&model);
    view.setCurrentIndex(model.index(1));
    QSignalSpy deleted(&view, &YListView::itemDeleted);

    QTest::keyClick(&view, Qt::Key_Delete);

    ASSERT_EQ(deleted.count(), 1);
    // The text has to be read before the removal, since row 1 holds c afterwards.
    EXPECT_EQ(deleted.at(0).at(0).toString(), QStringLiteral("b"));
    EXPECT_EQ(model.stringList(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

TEST(YListViewTest, DeleteWithoutACurrentRowOrARemovalDeletesNothing)
{
    QStringListModel model({QStringLiteral("a")});
    FixedListModel fixed({QStringLiteral("x")});
    YListView view;
    QSignalSpy deleted(&view, &YListView::itemDeleted);

    view.setModel(&model);
    // The model has a row, but none is current, so Delete has no target.
    view.setCurrentIndex(QModelIndex());
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(model.rowCount(), 1);

    view.setModel(&fixed);
    view.setCurrentIndex(fixed.index(0));
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(fixed.rowCount(), 1);

    // One spy covers both cases: no current row, and a model that refuses.
    EXPECT_EQ(deleted.count(), 0);
}

// Down still moves the current row from 0 to 1, so the view passes on keys it does not handle.
TEST(YListViewTest, OtherKeysKeepTheirDefaultHandling)
{
    QStringListModel model({QStringLiteral("a"), QStringLiteral("b")});
    YListView view;
    view.setModel(&model);
    view.setCurrentIndex(model.index(0));

    QTest::keyClick(&view, Qt::Key_Down);

    EXPECT_EQ(view.currentIndex().row(), 1);
}

} // namespace
