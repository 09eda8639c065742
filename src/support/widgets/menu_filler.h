// Filling menus without stray separators, and placing them above the screen's bottom.
#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QPoint>
#include <QString>

class QAction;
class QMenu;
class QObject;

// Fills a menu so that it never shows a separator at its end or two in a row.
class MenuFiller
{
public:
    explicit MenuFiller(QMenu* menu);

    void addSeparator();
    QAction* addSubmenu(const QString& text, QMenu* submenu);
    QAction* addItem(const QString& text, const QObject* receiver, const char* slot,
                     const QKeySequence& shortcut = QKeySequence(), const QIcon& picture = QIcon());

private:
    void insertPendingSeparator();

    QMenu* _menu;
    bool _separatorPending = false;
};

QPoint fitMenuPosition(const QMenu* menu, const QPoint& point);
