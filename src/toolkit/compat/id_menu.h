// A popup menu whose items carry Qt 3 style integer ids, kept in each
// action's data, with item state by id and activated(int) emitted before exec
// returns.
#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPoint>
#include <QString>

namespace compat {

class IdMenu : public QMenu
{
    Q_OBJECT

public:
    // The id of no item, as idAt and exec return it.
    static constexpr int NO_ID = -1;

    explicit IdMenu(QWidget* parent = nullptr, const char* name = nullptr);

    // Each insertItem returns the item's id: the given id when it is not
    // negative, else a new process-wide unique negative id (so ids given by
    // callers never collide with assigned ones). A negative index appends.
    int insertItem(const QString& text, int id = NO_ID, int index = -1);
    int insertItem(const QIcon& icon, const QString& text, int id = NO_ID, int index = -1);
    int insertItem(const QString& text, QMenu* submenu, int id = NO_ID, int index = -1);
    int insertItem(const QIcon& icon, const QString& text, QMenu* submenu, int id = NO_ID, int index = -1);
    // The item's triggered() runs member of receiver (a SLOT() or SIGNAL()).
    int insertItem(const QString& text, const QObject* receiver, const char* member,
                   const QKeySequence& shortcut = QKeySequence(), int id = NO_ID, int index = -1);
    int insertSeparator(int index = -1);
    bool connectItem(int id, const QObject* receiver, const char* member);

    // The id of the action at index (every action of the menu has one,
    // including separators and actions added with QMenu::addAction or
    // insertAction, unless their data already held something else), or
    // NO_ID when there is no action there.
    int idAt(int index) const;
    // The position of the item with this id, or -1.
    int indexOf(int id) const;
    // The item's action, or null when the menu has no item with this id.
    QAction* findItem(int id) const;
    // The id an action carries, or NO_ID when it carries none.
    static int idOf(const QAction* action);

    // Item state by id; ids without an item are ignored (reads give false or
    // an empty text).
    bool isItemEnabled(int id) const;
    void setItemEnabled(int id, bool enable);
    bool isItemChecked(int id) const;
    // Makes the item checkable first.
    void setItemChecked(int id, bool on);
    bool isItemVisible(int id) const;
    void setItemVisible(int id, bool visible);
    QString text(int id) const;
    void changeItem(int id, const QString& text);
    void setWhatsThis(int id, const QString& text);
    void removeItem(int id);
    void removeItemAt(int index);

    int count() const { return int(actions().size()); }

    // Runs the menu modally at pos; the chosen item's activated(int) comes
    // before the return. Returns the chosen id, or NO_ID. indexAtPoint is the
    // item put under pos, -1 for none.
    int exec(const QPoint& pos, int indexAtPoint = -1);
    // QMenu's form with the action put under pos, without its default
    // argument, so that exec(pos) is the id form above.
    QAction* exec(const QPoint& pos, QAction* at) { return QMenu::exec(pos, at); }
    using QMenu::exec;

signals:
    // An item of this menu was chosen; an item chosen in a sub-menu opened
    // from this one's popup is reported here too, with the sub-menu's id.
    void activated(int id);
    // The mouse or keyboard moved onto the item.
    void highlighted(int id);

protected:
    // Gives every action that joins the menu without an id a fresh one.
    void actionEvent(QActionEvent* event) override;

private:
    void placeAction(QAction* action, int index);
    int assignId(QAction* action, int id);
    void reportTriggered(QAction* action);
    void reportHovered(QAction* action);
};

} // namespace compat
