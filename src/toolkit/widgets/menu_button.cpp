/*
 * Detaches the menu while the base class handles a key press or a left-button press, and shows it
 * from the release of the right button instead.
 */
#include "toolkit/widgets/menu_button.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "support/widgets/scoped_helpers.h"
#include "toolkit/compat/qt3_compat.h"

MenuButton::MenuButton(QWidget* parent, const char* name) : QPushButton(parent)
{
    compat::setObjectName(this, name);
}

template <class Handling>
void MenuButton::withoutMenu(Handling handling)
{
    // Remembered first, since menu() returns null once it is detached. Each locker ends with its
    // block, before the handling runs or after the menu is back.
    QMenu* const attached = menu();
    {
        const QWidgetUpdateLocker locker(this);
        setMenu(nullptr);
    }
    handling();
    {
        const QWidgetUpdateLocker locker(this);
        setMenu(attached);
    }
}

void MenuButton::keyPressEvent(QKeyEvent* event)
{
    if (!menu())
    {
        QPushButton::keyPressEvent(event);
        return;
    }
    withoutMenu([this, event] { QPushButton::keyPressEvent(event); });
}

void MenuButton::mousePressEvent(QMouseEvent* event)
{
    if (!menu() || event->button() != Qt::LeftButton)
    {
        QPushButton::mousePressEvent(event);
        return;
    }
    withoutMenu([this, event] { QPushButton::mousePressEvent(event); });
}

void MenuButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (menu() && event->button() == Qt::RightButton)
    {
        // The point (0, height()) is the button's lower left corner.
        menu()->exec(mapToGlobal(QPoint(0, height())));
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}
