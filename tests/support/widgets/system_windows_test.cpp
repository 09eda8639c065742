/*
 * Checks raising, showing and alerting on real top-level widgets, with their visibility and window
 * state as evidence. The null pointer and a window deleted before its delayed raise are covered as
 * well.
 */
#include "support/widgets/system_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

namespace {

TEST(RaiseWindowTest, MinimisedWindowComesBackInItsFormerState)
{
    const struct
    {
        const char* what;
        Qt::WindowStates before;
        bool maximised;
    } cases[] = {
        {"normal", Qt::WindowMinimized, false},
        {"maximised", Qt::WindowMinimized | Qt::WindowMaximized, true},
    };
    for (const auto& c : cases)
    {
        QWidget window;
        window.show();
        window.setWindowState(c.before);
        ASSERT_TRUE(window.isMinimized()) << c.what;

        raiseWindow(&window);
        EXPECT_TRUE(window.isVisible()) << c.what;
        EXPECT_FALSE(window.isMinimized()) << c.what;
        EXPECT_EQ(c.maximised, window.isMaximized()) << c.what;
    }
}

TEST(RaiseWindowTest, OpenPopupsAreClosedFirst)
{
    QWidget window;
    QWidget popup(nullptr, Qt::Popup);
    popup.show();
    // Raising another window has to close the open popup, though the popup belongs to neither that
    // window nor the call.
    raiseWindow(&window);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_TRUE(window.isVisible());
    raiseWindow(nullptr);
}

TEST(ShowWindowTest, HiddenWindowIsShownAndVisibleOneRestoredOnlyWhenAsked)
{
    QWidget hidden;
    showWindow(&hidden, false);
    EXPECT_TRUE(hidden.isVisible());

    QWidget minimised;
    minimised.show();
    minimised.setWindowState(Qt::WindowMinimized);
    // Qt counts a minimised window as visible, so without the restore flag the call leaves it as
    // it is.
    showWindow(&minimised, false);
    EXPECT_TRUE(minimised.isMinimized());
    showWindow(&minimised, true);
    EXPECT_FALSE(minimised.isMinimized());
    EXPECT_TRUE(minimised.isVisible());

    // The delayed raise finds the window gone without harm.
    auto* gone = new QWidget;
    showWindow(gone, true);
    // The window must be deleted before events are processed, so that the pending raise runs with
    // its target already gone.
    delete gone;
    QCoreApplication::processEvents();
    showWindow(nullptr, true);
}

TEST(AlertWindowTest, AlertsOnlyAWindow)
{
    QWidget window;
    window.show();
    EXPECT_TRUE(alertWindow(&window));
    EXPECT_FALSE(alertWindow(nullptr));
}

} // namespace
