/*
 * Links each widget to the one before it, so that the order of the list becomes the tab order.
 */
#include "support/widgets/tab_order.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QWidget>

void setTabOrderChain(const std::vector<QWidget*>& widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets)
    {
        // A null entry does not break the chain: A, null, B links A to B.
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

QWidget* setTabOrderRecursive(QWidget* first, const QObjectList& objects)
{
    QWidget* previous = first;
    for (QObject* object : objects)
    {
        // A button group is no widget, so its buttons are linked in its place: first A, a group of
        // B and C, then D give A to B, B to C and C to D.
        if (auto* group = qobject_cast<QButtonGroup*>(object))
        {
            QObjectList buttons;
            for (QAbstractButton* button : group->buttons())
                buttons.append(button);
            previous = setTabOrderRecursive(previous, buttons);
        }
        else if (auto* widget = qobject_cast<QWidget*>(object))
        {
            if (previous)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }
    return previous;
}
