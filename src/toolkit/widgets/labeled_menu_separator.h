// A menu separator with a title: a bold caption followed by a sunken line.
#pragma once

#include <QWidget>

class LabeledMenuSeparator : public QWidget
{
public:
    // Made without parent, to be handed to a QWidgetAction that owns it.
    explicit LabeledMenuSeparator(const QString& text);
};
