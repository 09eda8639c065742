/*
 * Checks that closing popups empties Qt's popup stack, whether they close willingly, ignore the
 * close event or reappear when hidden. In the last case the call has to return with the popup
 * still open.
 */
#include "support/window_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

namespace {

// A popup that will not close, as one busy with its own work may do.
class StubbornPopup : public QWidget
{
public:
    StubbornPopup() : QWidget(nullptr, Qt::Popup) { resize(40, 20); }

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Shows itself again whenever it is hidden.
class ReturningPopup : public StubbornPopup
{
protected:
    void hideEvent(QHideEvent*) override
    {
        // Runs show() within the hide event, and only the first time, so a second hide is final.
        if (!returned_)
            QMetaObject::invokeMethod(this, &QWidget::show, Qt::DirectConnection);
        returned_ = true;
    }

private:
    bool returned_ = false;
};

TEST(ClosePopupsTest, EveryOpenPopupIsClosed)
{
    QWidget first(nullptr, Qt::Popup);
    QWidget second(nullptr, Qt::Popup);
    first.show();
    second.show();
    // The latest popup is the active one; the earlier one lies beneath it.
    ASSERT_EQ(&second, QApplication::activePopupWidget());

    closeActivePopups();
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
    EXPECT_FALSE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
}

TEST(ClosePopupsTest, PopupThatRefusesToCloseIsHidden)
{
    StubbornPopup popup;
    popup.show();
    ASSERT_EQ(&popup, QApplication::activePopupWidget());

    // Since close() is refused, hiding is what removes this popup.
    closeActivePopups();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
}

TEST(ClosePopupsTest, PopupThatComesBackDoesNotHoldTheCallerForEver)
{
    ReturningPopup popup;
    popup.show();
    ASSERT_EQ(&popup, QApplication::activePopupWidget());

    closeActivePopups();
    EXPECT_EQ(&popup, QApplication::activePopupWidget());
    // The one return was spent during the call above.
    popup.hide();
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
}

} // namespace
