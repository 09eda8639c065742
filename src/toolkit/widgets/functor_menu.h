// Context and pop-up menus whose items run command objects: each item's
// command is kept under the item's id and runs when the item is chosen.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

#include "support/exec/functor.h"

class QAction;
class QMenu;

namespace compat {
class IdMenu;
}

namespace functor {

class FunctorMenu : public QObject
{
    Q_OBJECT

public:
    FunctorMenu(QObject* parent, const char* name);
    ~FunctorMenu() override;
    FunctorMenu(const FunctorMenu&) = delete;
    FunctorMenu& operator=(const FunctorMenu&) = delete;

    // Every adding operation first places a separator requested with
    // insertSeparator() when the menu already holds something. Each
    // insertItem returns the new item's id.
    int insertItem(const QString& text, const QIcon* icon);
    int insertItem(const QString& text, const QIcon* icon, QMenu* submenu);
    int insertItem(const QString& text, const QIcon* icon, FunctorMenu* submenu);
    // Stores a copy of command (which must hold one) under the new id.
    int insertItem(const QString& text, const QIcon* icon, const Functor<void>& command);
    bool addAction(QAction* action);
    // Asks for a separator before the next item, if one follows and the
    // menu is not empty by then.
    void insertSeparator();
    // Appends a separator at once, titled by label unless it is empty.
    void insertSeparator(const QString& label);

    // Ids without an item are ignored.
    void setItemEnabled(int id, bool enable);
    // Makes the item checkable first.
    void setItemChecked(int id, bool on);
    void changeItem(int id, const QString& text);
    void setWhatsThis(int id, const QString& text);

    // Items, separators and sub-menu entries.
    int count() const;
    // -1 when there is no action at index.
    int idAt(int index) const;
    QMenu* menu() const;

    // Runs the command stored under id, if any.
    void activateItem(int id);
    void activateItemAt(int index);
    // Neither shows an empty menu; exec runs the chosen command before it
    // returns.
    void popup(const QPoint& globalPos);
    void exec(const QPoint& globalPos);
    void close();
    // Closes every live menu, in creation order.
    static void closeAll();
    // Removes every action and command and deletes the menu's sub-menus; a
    // requested separator stays requested.
    void clear();

public slots:
    void activated(int id);

private:
    class PopupMenu;

    PopupMenu* popupMenu() const;
    void placePendingSeparator();

    PopupMenu* menu_;
};

} // namespace functor
