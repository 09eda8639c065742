/*
 * Checks popup::edit(), which opens a container beside an anchor widget, lets the user edit a
 * value there and passes the result to a receiver. The container is a child of the anchor, which
 * is how the tests find it. The receiver is deleted along with the popup, so it writes to a log
 * that lives in the test and can be read afterwards. Return, a chosen entry or plain closing
 * delivers the value once, and Escape delivers nothing.
 */
#include "toolkit/editors/popup_editor.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

// Records what it receives and that it was deleted.
template <class Value>
class RecordingReceiver : public popup::Receiver<Value>
{
public:
    struct Log
    {
        QList<Value> received;
        int deleted = 0;
    };

    // The log is not owned and must outlive the receiver, whose destructor still writes to it.
    explicit RecordingReceiver(Log* log) : _log(log) {}
    ~RecordingReceiver() override { ++_log->deleted; }
    void receive(const Value& value) override { _log->received.append(value); }

private:
    Log* _log;
};

using LineLog = RecordingReceiver<QString>::Log;
using BoxLog = RecordingReceiver<popup::BoxData>::Log;

// A closed popup is only marked for deletion; this carries it out, so that the pointer and the
// deletion count can be checked.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class PopupEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        anchor.resize(80, 40);
        anchor.show();
    }
    // Gives null when the anchor has no popup.
    popup::PopupContainer* container() const { return anchor.findChild<popup::PopupContainer*>(); }

    QWidget anchor;
};

TEST_F(PopupEditorTest, LinePopupIsLaidOutBesideTheAnchor)
{
    LineLog log;
    popup::edit(&anchor, QStringLiteral("value"), new RecordingReceiver<QString>(&log));
    popup::PopupContainer* popup = container();
    ASSERT_TRUE(popup);
    auto* line = popup->findChild<QLineEdit*>();
    ASSERT_TRUE(line);

    EXPECT_EQ(line->text(), "value");
    EXPECT_EQ(line->minimumWidth(), 150);
    EXPECT_EQ(popup->layout()->indexOf(line), 0) << "the layout takes the editor's widget";
    EXPECT_EQ(popup->focusProxy(), line);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->windowFlags() & Qt::Popup);
    EXPECT_TRUE(popup->testAttribute(Qt::WA_DeleteOnClose));
    // The popup starts at the anchor's left edge and is centred on its height. A popup 20 high
    // beside the 40 high anchor would start 10 below the top, and one taller than the anchor
    // starts above it.
    EXPECT_EQ(popup->pos(), anchor.mapToGlobal(QPoint(0, (anchor.height() - popup->height()) / 2)));
    // The popup must be gone before the log is. Left open, it would be deleted with the anchor
    // after the test body, and the receiver would write to a destroyed log.
    popup->close();
    runDeferredDeletes();
}

TEST_F(PopupEditorTest, ReceiverGetsTheValueOnceUnlessEscape)
{
    const struct
    {
        Qt::Key key;
        int received;
    } cases[] = {{Qt::Key_Return, 1}, {Qt::Key_Enter, 1}, {Qt::Key_Escape, 0}};
    for (const auto& example : cases)
    {
        LineLog log;
        popup::edit(&anchor, QStringLiteral("old"), new RecordingReceiver<QString>(&log));
        QPointer<popup::PopupContainer> popup = container();
        auto* line = popup->findChild<QLineEdit*>();
        line->setText(QStringLiteral("new"));

        QTest::keyClick(line, example.key);
        runDeferredDeletes();

        EXPECT_TRUE(popup.isNull()) << example.key;
        // The list is built as a number of copies: one "new" for Return and Enter, an empty list
        // for Escape.
        EXPECT_EQ(log.received, QList<QString>(example.received, QStringLiteral("new"))) << example.key;
        // The receiver is deleted on Escape as well, although it got no value.
        EXPECT_EQ(log.deleted, 1);
    }
}

TEST_F(PopupEditorTest, ChoosingAComboEntryCommitsItOnce)
{
    BoxLog log;
    popup::edit(&anchor, popup::BoxData({"a", "b", "c"}, 1), new RecordingReceiver<popup::BoxData>(&log));
    QPointer<popup::PopupContainer> popup = container();
    auto* combo = popup->findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 1);

    combo->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which stands for a choice by the user, so the
    // test emits it.
    emit combo->activated(2);
    runDeferredDeletes();

    EXPECT_TRUE(popup.isNull());
    // The choice commits and then closes the popup; the closing must not commit again.
    ASSERT_EQ(log.received.size(), 1);
    EXPECT_EQ(log.received[0].index(), 2);
    EXPECT_EQ(log.received[0].list(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(log.deleted, 1);
}

TEST_F(PopupEditorTest, ComboListOpensAtOnceAndClosingItCommitsTheCurrentEntry)
{
    BoxLog log;
    popup::edit(&anchor, popup::BoxData({"a", "b"}, 0), new RecordingReceiver<popup::BoxData>(&log));
    QPointer<popup::PopupContainer> popup = container();
    auto* combo = popup->findChild<QComboBox*>();
    // Delivers just the events posted to the combo box, which is enough to open its list without
    // running the event loop.
    QCoreApplication::sendPostedEvents(combo);
    ASSERT_TRUE(combo->view()->isVisible()) << "the list opens right after the combo box shows";

    // Hides the list without choosing, so the entry that was current, index 0, is committed.
    combo->hidePopup();
    runDeferredDeletes();

    EXPECT_TRUE(popup.isNull());
    ASSERT_EQ(log.received.size(), 1);
    EXPECT_EQ(log.received[0].index(), 0);
}

TEST_F(PopupEditorTest, EmptyComboCommitsNoIndex)
{
    BoxLog log;
    popup::edit(&anchor, popup::BoxData({}, -1), new RecordingReceiver<popup::BoxData>(&log));
    // Closing without Escape commits even when there is nothing to choose from; the index then
    // stays -1.
    container()->close();
    runDeferredDeletes();
    ASSERT_EQ(log.received.size(), 1);
    EXPECT_EQ(log.received[0].index(), -1);
}

TEST(PopupBoxDataTest, IndexBeyondTheListIsFatal)
{
    // The threadsafe style starts the test program anew for the dying statement instead of just
    // forking, which suits a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QStringList three = {"a", "b", "c"};
    // An index of -1 means no entry and is allowed. For three entries 2 is the last valid index,
    // and 3 ends the program.
    EXPECT_EQ(popup::BoxData(three, -1).index(), -1);
    EXPECT_EQ(popup::BoxData(three, 2).index(), 2);
    EXPECT_DEATH(popup::BoxData(three, 3), "index < list_.size\\(\\)");
}

TEST(PopupBoxDataTest, MissingAnchorOrReceiverIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QWidget anchor;
    LineLog log;
    // The statement runs in the child process, so the receiver is created there and this log stays
    // untouched.
    EXPECT_DEATH(popup::edit(nullptr, QStringLiteral("x"), new RecordingReceiver<QString>(&log)), "anchor");
    EXPECT_DEATH(popup::edit(&anchor, QStringLiteral("x"), nullptr), "rec");
}

} // namespace
