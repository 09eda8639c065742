/*
 * Builds menus with separators that are held back until something follows them, and moves a menu's
 * position up when it would run past the screen's bottom. Asking for a separator only sets a flag;
 * adding an item or submenu first turns that flag into a real separator.
 */
#include "support/widgets/menu_filler.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <algorithm>

#include "esl/esl_assert.h"

namespace {

// The room a menu takes per action when it is fitted above the screen's bottom.
const int menu_action_height = 27;

} // namespace

MenuFiller::MenuFiller(QMenu* menu) : _menu(menu)
{
    ESL_ASSERT(menu);
}

void MenuFiller::addSeparator()
{
    _separatorPending = true;
}

void MenuFiller::insertPendingSeparator()
{
    if (!_separatorPending)
        return;
    _menu->addSeparator();
    _separatorPending = false;
}

// The action returned is the submenu's own, so setting its text also retitles the submenu.
QAction* MenuFiller::addSubmenu(const QString& text, QMenu* submenu)
{
    insertPendingSeparator();
    QAction* action = _menu->addMenu(submenu);
    action->setText(text);
    return action;
}

QAction* MenuFiller::addItem(const QString& text, const QObject* receiver, const char* slot,
                             const QKeySequence& shortcut, const QIcon& picture)
{
    insertPendingSeparator();
    QAction* action = _menu->addAction(picture, text);
    action->setShortcut(shortcut);
    if (receiver && slot)
        QObject::connect(action, SIGNAL(triggered()), receiver, slot);
    return action;
}

QPoint fitMenuPosition(const QMenu* menu, const QPoint& point)
{
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return point;
    const qsizetype actions = menu->actions().size();
    // With a bottom of 1079 and 10 actions the lowest top is 1079 - 270 = 809: y 900 becomes 809,
    // y 500 stays. Separators count as full actions.
    const int lowest = screen->availableGeometry().bottom() - menu_action_height * static_cast<int>(actions);
    return QPoint(point.x(), std::min(point.y(), lowest));
}
