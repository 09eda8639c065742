/*
 * Puts widgets and captioned separators into a menu as widget actions, wherever the given action
 * stands.
 */
#include "toolkit/widgets/y_menu.h"

#include <QWidgetAction>

#include "toolkit/widgets/labeled_menu_separator.h"

YMenu::YMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

YMenu::YMenu(QWidget* parent) : QMenu(parent) {}

QWidgetAction* YMenu::insertWidget(QAction* before, QWidget* widget)
{
    auto* action = new QWidgetAction(this);
    action->setDefaultWidget(widget);
    insertAction(before, action);
    return action;
}

QAction* YMenu::insertSeparator(QAction* before, const QString& label)
{
    // The base method is named in full: an unqualified call would come back here with an empty
    // label, without end.
    if (label.isEmpty())
        return QMenu::insertSeparator(before);
    return insertWidget(before, new LabeledMenuSeparator(label));
}

void YMenu::clear()
{
    hide();
    QMenu::clear();
}
