// A menu that holds widgets and separators with a caption.
#pragma once

#include <QMenu>

class QWidgetAction;

class YMenu : public QMenu
{
    Q_OBJECT

public:
    explicit YMenu(const QString& title, QWidget* parent = nullptr);
    explicit YMenu(QWidget* parent = nullptr);

    // The menu owns the returned action and, through it, the widget. A null
    // action to insert before means the end of the menu.
    QWidgetAction* insertWidget(QAction* before, QWidget* widget);
    QWidgetAction* addWidget(QWidget* widget) { return insertWidget(nullptr, widget); }

    // An empty label gives a plain separator, any other a captioned one.
    QAction* insertSeparator(QAction* before, const QString& label = QString());
    QAction* addSeparator(const QString& label = QString()) { return insertSeparator(nullptr, label); }

    // Closes the menu before its entries go.
    void clear();
};
