/*
 * Each call ignores a null window, and the two that show windows close open popups before they
 * touch the window's state.
 */
#include "support/widgets/system_windows.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "support/widgets/window_placement.h"

namespace {

// Until the application is activated.
constexpr int kAlertWithoutLimit = 0;

// Leaves the window hidden, so the caller must show it afterwards, as raiseWindow() does.
void restoreMinimised(QWidget* window)
{
    // The maximised bit stays set beside the minimised one, so it tells which form to return to.
    if (window->windowState() & Qt::WindowMaximized)
        window->showMaximized();
    else
        window->showNormal();
    // Hidden once so that showing it again brings it forward on every
    // window manager.
    window->hide();
}

} // namespace

void raiseWindow(QWidget* window)
{
    if (window == nullptr)
        return;
    closeActivePopups();
    if (window->isMinimized())
        restoreMinimised(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void showWindow(QWidget* window, bool restore)
{
    if (window == nullptr)
        return;
    closeActivePopups();
    if (window->isHidden())
    {
        window->clearFocus();
        window->show();
    }
    else if (!restore)
    {
        return;
    }
    if (restore && window->isMinimized())
        window->showNormal();
    window->clearFocus();
    // With window as the context object, the pending call is dropped if the window is destroyed
    // first.
    QTimer::singleShot(0, window, &QWidget::raise);
}

bool alertWindow(QWidget* window)
{
    if (window == nullptr)
        return false;
    QApplication::alert(window, kAlertWithoutLimit);
    return true;
}
