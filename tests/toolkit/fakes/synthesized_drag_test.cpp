#include "fakes/synthesized_drag.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QWidget>

namespace {

class LeaveCounter : public AcceptingDrops<QWidget>
{
public:
    LeaveCounter() { setAcceptDrops(true); }

    int leaves = 0;

protected:
    void dragLeaveEvent(QDragLeaveEvent*) override { ++leaves; }
};

// An earlier test let a widget take a drag's entering and ended nothing; a
// later test's view refuses its own entering and sends the leave. Without
// the end of the open drag the leave goes to the earlier widget, which by
// then is usually destroyed: it stays alive here to show where the leave
// went.
TEST(NoOpenDrag, ALaterTestsDragReachesNoWidgetOfAnEarlierOne)
{
    const QMimeData data;
    LeaveCounter earlier;
    ASSERT_TRUE(sendDragEvent(&earlier, QEvent::DragEnter, {}, &data));

    const NoOpenDrag noOpenDrag;
    QWidget refusing;
    refusing.setAcceptDrops(true);
    EXPECT_FALSE(sendDragEvent(&refusing, QEvent::DragEnter, {}, &data));
    sendDragEvent(&refusing, QEvent::DragLeave, {}, &data);
    EXPECT_EQ(earlier.leaves, 0);
}

} // namespace
