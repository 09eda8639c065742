/*
 * Checks that the scope-bound helpers undo their step when the scope ends. Held-back repaints are
 * counted by a small widget, while signal blocking and the wrapped byte array are checked
 * directly.
 */
#include "support/widgets/scoped_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QWidget>

namespace {

class PaintCounter : public QWidget
{
public:
    int paints = 0;
    QRect lastRect;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        lastRect = event->rect();
    }
};

TEST(CompToolsTest, UpdateLockerRepaintsOnlyWhatItHeldBack)
{
    PaintCounter widget;
    widget.resize(50, 50);
    widget.show();
    // Lets the paint caused by showing the window happen now, so that it is not counted later.
    QApplication::processEvents();
    {
        QWidgetUpdateLocker locker(&widget);
    }
    widget.paints = 0;
    {
        QWidgetUpdateLocker locker(&widget);
    }
    EXPECT_EQ(0, widget.paints) << "nothing held back, nothing repainted";
    {
        QWidgetUpdateLocker locker(&widget);
        // The locker catches this repaint and remembers its rectangle; the widget is painted once,
        // with just that area, when the locker goes out of scope.
        widget.repaint(QRect(5, 5, 10, 10));
        EXPECT_EQ(0, widget.paints);
        EXPECT_EQ(QRect(5, 5, 10, 10), locker.collectedRect());
    }
    EXPECT_EQ(1, widget.paints);
    EXPECT_EQ(QRect(5, 5, 10, 10), widget.lastRect);
}

TEST(CompToolsTest, ScopedHelpersUndoTheirStep)
{
    QObject object;
    // The object is already blocked beforehand. The blocker does not restore that state, so
    // nesting it inside another block ends the outer one too.
    object.blockSignals(true);
    {
        SignalBlocker blocker(&object);
        EXPECT_TRUE(object.signalsBlocked());
    }
    EXPECT_FALSE(object.signalsBlocked()) << "unblocked whatever it was before";

    const char outside[] = "outside";
    {
        // The array points at the caller's buffer, which must outlive it. The length 7 leaves out
        // the terminating zero.
        RawByteArray raw(outside, 7);
        EXPECT_EQ(outside, raw.array().constData()) << "not copied";
        EXPECT_EQ("outside", raw.array());
    }
}

} // namespace
