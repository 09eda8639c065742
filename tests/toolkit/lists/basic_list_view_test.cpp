/*
 * Checks the drop highlight of a tree-based list view and its handling of refused renames. The
 * fixture shows four PickyItem rows; drag tests send synthesized events to the viewport and
 * compare the drop item and painted pixels. Rename tests commit a text through an editor or
 * directly through the model. A refused text is undone at once, but the editor reopens on a later
 * turn of the event loop, so the tests process events in between.
 */
#include "toolkit/lists/basic_list_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "fakes/synthesized_drag.h"

namespace {

const QColor kHighlight(10, 20, 200);

// Refuses every new text that starts with "bad".
class PickyItem : public BasicListViewItem
{
public:
    PickyItem(QTreeWidget* view, const QString& text) : BasicListViewItem(view)
    {
        setText(0, text);
        // Without this flag the view would not open an editor for the item.
        setFlags(flags() | Qt::ItemIsEditable);
    }

    bool acceptRename(int column, const QString& text) override
    {
        // Recorded before the answer, so a test sees each question, refused or not, as column and
        // text: "0:bad name".
        asked.append(QString::number(column) + ":" + text);
        return !text.startsWith("bad");
    }

    QStringList asked;
};

class BasicListViewTest : public ::testing::Test
{
protected:
    BasicListViewTest()
    {
        QPalette palette = view_.palette();
        palette.setColor(QPalette::Highlight, kHighlight);
        view_.setPalette(palette);
        // Without a header and root decoration, the left end of a row shows just its background,
        // which rowColour() samples.
        view_.setHeaderHidden(true);
        view_.setRootIsDecorated(false);
        view_.setAcceptDrops(true);
        view_.viewport()->setAcceptDrops(true);
        view_.resize(200, 200);
        for (const char* text : {"one", "two", "three", "four"})
            items_.push_back(new PickyItem(&view_, text));
        view_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }

    QPoint centreOf(int row) const { return view_.visualItemRect(items_[row]).center(); }

    void sendDrag(QEvent::Type type, QPoint pos) { sendDragEvent(view_.viewport(), type, pos, &data_); }

    // The colour at the left end of a row, where no text is drawn.
    QColor rowColour(int row) const
    {
        // grab() renders the viewport on the spot, so the pixel shows the current state without
        // waiting for a paint event.
        const QImage image = view_.viewport()->grab().toImage();
        return image.pixelColor(2, centreOf(row).y());
    }

    // Null while the item has no open editor.
    QWidget* editorOf(QTreeWidgetItem* item) const { return view_.indexWidget(view_.indexFromItem(item, 0)); }

    // Types the text into the item's editor and commits it with Return; the
    // item view commits on the next turn of the event loop.
    void renameInEditor(QTreeWidgetItem* item, const QString& text)
    {
        // After a refused rename the editor is already open again and is reused.
        if (!editorOf(item))
            view_.editItem(item, 0);
        auto* editor = qobject_cast<QLineEdit*>(editorOf(item));
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }

    // What the item view does when an editor commits.
    void commitRename(QTreeWidgetItem* item, const QString& text)
    {
        // Goes through the model without an editor, so the refusal takes place inside this call
        // and a test can act before the event loop turns.
        view_.model()->setData(view_.indexFromItem(item, 0), text, Qt::EditRole);
    }

    const NoOpenDrag noOpenDrag_;
    AcceptingDrops<BasicListView> view_;
    std::vector<PickyItem*> items_;
    QMimeData data_;
};

TEST_F(BasicListViewTest, DragHighlightsTheItemUnderThePointer)
{
    sendDrag(QEvent::DragEnter, centreOf(1));
    EXPECT_EQ(view_.dropItem(), items_[1]);
    EXPECT_TRUE(items_[1]->isDropItem());
    EXPECT_EQ(rowColour(1), kHighlight);
    EXPECT_NE(rowColour(0), kHighlight);

    sendDrag(QEvent::DragMove, centreOf(2));
    EXPECT_EQ(view_.dropItem(), items_[2]);
    EXPECT_FALSE(items_[1]->isDropItem());

    // Still inside the 200 pixel view but below the four rows, so no item is there to highlight.
    sendDrag(QEvent::DragMove, QPoint(10, 190));
    EXPECT_FALSE(view_.hasDropItem());

    sendDrag(QEvent::DragMove, centreOf(0));
    sendDrag(QEvent::DragLeave, {});
    EXPECT_FALSE(view_.hasDropItem());
    EXPECT_NE(rowColour(0), kHighlight);

    // A drop ends the highlight just as leaving does.
    sendDrag(QEvent::DragEnter, centreOf(3));
    sendDrag(QEvent::Drop, centreOf(3));
    EXPECT_FALSE(view_.hasDropItem());
}

// Deleting the highlighted row moves the highlight to whatever is now under
// the pointer.
TEST_F(BasicListViewTest, DeletedDropItemPassesToTheItemUnderTheCursor)
{
    // Taken before the deletion, since items_[1] must not be used afterwards. The row below moves
    // up to this place, under the cursor.
    const QPoint overSecond = centreOf(1);
    QCursor::setPos(view_.viewport()->mapToGlobal(overSecond));
    sendDrag(QEvent::DragEnter, overSecond);
    ASSERT_EQ(view_.dropItem(), items_[1]);

    delete items_[1];
    EXPECT_EQ(view_.dropItem(), items_[2]);

    QCursor::setPos(view_.viewport()->mapToGlobal(QPoint(10, 190)));
    delete items_[2];
    EXPECT_FALSE(view_.hasDropItem());
    sendDrag(QEvent::DragLeave, {});
}

TEST_F(BasicListViewTest, RefusedRenameIsUndoneAndReopened)
{
    renameInEditor(items_[2], "bad name");
    QApplication::processEvents();
    EXPECT_EQ(items_[2]->text(0), "three");
    // A single entry: putting the old text back is not itself treated as a rename and asks
    // nothing.
    EXPECT_EQ(items_[2]->asked, QStringList{"0:bad name"});
    EXPECT_NE(editorOf(items_[2]), nullptr);
    EXPECT_EQ(view_.selectedItems(), QList<QTreeWidgetItem*>{items_[2]});

    renameInEditor(items_[2], "good name");
    QApplication::processEvents();
    EXPECT_EQ(items_[2]->text(0), "good name");
    EXPECT_EQ(editorOf(items_[2]), nullptr);
}

// The editor reopens a turn later, and only while the view shows the item.
TEST_F(BasicListViewTest, RefusedRenameReopensOnlyWhileViewShowsTheItem)
{
    commitRename(items_[0], "bad");
    EXPECT_EQ(items_[0]->text(0), "one");
    // The text is already restored, but no editor is open until events are processed.
    EXPECT_EQ(editorOf(items_[0]), nullptr);
    QApplication::processEvents();
    EXPECT_NE(editorOf(items_[0]), nullptr);
    view_.closePersistentEditor(items_[0]);
    view_.setFocus();
    QApplication::processEvents();

    commitRename(items_[1], "bad");
    // Hidden before the pending turn runs, so the reopening is dropped for good: showing the view
    // again does not bring it back.
    view_.hide();
    QApplication::processEvents();
    view_.show();
    EXPECT_EQ(editorOf(items_[1]), nullptr);

    commitRename(items_[3], "bad");
    // The item dies while its reopening is still pending, so that turn must not touch it. The loop
    // walks the view rather than items_, which still holds the dead pointer.
    delete items_[3];
    QApplication::processEvents();
    for (QTreeWidgetItemIterator it(&view_); *it; ++it)
        EXPECT_EQ(editorOf(*it), nullptr);
}

TEST_F(BasicListViewTest, PlainTextChangesAreNotRenames)
{
    // setText on the item is not a commit, so even a text that starts with "bad" stays and
    // acceptRename is not asked.
    items_[0]->setText(0, "bad but programmatic");
    EXPECT_TRUE(items_[0]->asked.isEmpty());
    EXPECT_EQ(items_[0]->text(0), "bad but programmatic");
}

} // namespace
