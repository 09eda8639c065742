/*
 * Changes widget colours by editing copies of their palettes and setting them back. Making a
 * widget look disabled or read-only comes down to choosing which colour group and role to
 * overwrite.
 */
#include "support/widgets/comp_palettes.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

QColor& globalColor(Qt::GlobalColor color)
{
    static QColor shared;
    shared = QColor(color);
    return shared;
}

void setReadOnlyLook(QLineEdit* edit, bool readOnly)
{
    // Going back to editable drops the edit's whole own palette, custom colours included, so the
    // inherited one shows again.
    edit->setReadOnly(readOnly);
    if (!readOnly)
    {
        edit->setPalette(QPalette());
        return;
    }
    QPalette look = edit->palette();
    const QBrush background = look.brush(QPalette::Disabled, QPalette::Window);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        look.setBrush(group, edit->backgroundRole(), background);
    edit->setPalette(look);
}

// Recurses through direct children, so the colour reaches the whole subtree.
void setDisabledBackground(QWidget* widget, const QColor& color)
{
    QPalette look = widget->palette();
    look.setColor(QPalette::Disabled, QPalette::Window, color);
    widget->setPalette(look);
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        setDisabledBackground(child, color);
}

void setEnabledKeepBackground(QWidget* widget, bool enabled)
{
    // Must precede disabling, so the disabled look already has the normal window colour.
    if (!enabled)
        setDisabledBackground(widget, QApplication::palette().color(QPalette::Active, QPalette::Window));
    widget->setEnabled(enabled);
}
