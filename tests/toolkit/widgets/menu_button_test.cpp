/*
 * Drives a MenuButton with simulated mouse and key events and checks when its menu appears. The
 * fixture shows the button in a real window, and each test queues a closer for any popup before it
 * sends its events. The click count and popupPos then tell what happened: a popupPos still at (-1,
 * -1) means that no popup was seen.
 */
#include "toolkit/widgets/menu_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

class MenuButtonTest : public ::testing::Test
{
protected:
    MenuButtonTest()
    {
        button = new MenuButton(&window, "menu button");
        button->setGeometry(10, 20, 80, 30);
        menu.addAction(QStringLiteral("entry"));
        button->setMenu(&menu);
        window.resize(200, 100);
        window.show();
    }
    // Answers a menu that pops up by closing it, noting where it opened.
    void closeMenuWhenItOpens()
    {
        // Queued ahead of the click because an open menu may hold the caller in its own event
        // loop; the zero timer then fires inside that loop and lets the click return.
        QTimer::singleShot(0, &window, [this] {
            if (QWidget* popup = QApplication::activePopupWidget())
            {
                popupPos = popup->pos();
                popup->close();
            }
        });
    }

    QWidget window;
    QMenu menu;
    MenuButton* button = nullptr;
    QPoint popupPos{-1, -1};
};

TEST_F(MenuButtonTest, LeftClickAndKeysActAsAPlainButton)
{
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    closeMenuWhenItOpens();

    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    // Runs the queued closer now, so that a menu opened by mistake would be noted before the
    // checks.
    QApplication::processEvents();

    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(popupPos, QPoint(-1, -1)) << "no menu may open";
    EXPECT_EQ(button->menu(), &menu);
    EXPECT_EQ(button->objectName(), QStringLiteral("menu button"));
}

TEST_F(MenuButtonTest, RightClickOpensTheMenuBelowTheButton)
{
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    closeMenuWhenItOpens();

    QTest::mouseClick(button, Qt::RightButton);

    // The button is 30 high, so the expected corner is its local point (0, 30).
    EXPECT_EQ(popupPos, button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(MenuButtonTest, WithoutAMenuRightClickDoesNothing)
{
    button->setMenu(nullptr);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    closeMenuWhenItOpens();

    QTest::mouseClick(button, Qt::RightButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();

    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(popupPos, QPoint(-1, -1));
}

} // namespace
