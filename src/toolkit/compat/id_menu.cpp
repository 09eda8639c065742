/*
 * Puts integer ids on top of QMenu's actions. The id is stored as an int in the action's data and
 * there is no separate table, so access by id searches the action list and follows any reordering.
 * Insertion creates or borrows an action, gives it an id and then places it; actions that join in
 * another way get theirs in actionEvent. QMenu's triggered and hovered signals are translated back
 * into ids on the way out.
 */
#include "toolkit/compat/id_menu.h"

#include <atomic>

#include <QActionEvent>

#include "toolkit/compat/qt3_compat.h"

namespace compat {

namespace {

// Assigned ids count down from here, below the NO_ID marker, as Qt 3 did.
constexpr int FIRST_ASSIGNED_ID = -2;

int nextAssignedId()
{
    static std::atomic<int> next{FIRST_ASSIGNED_ID};
    // Returns the value before the subtraction, so the first calls give -2, -3 and -4. Relaxed
    // order is enough because only uniqueness matters.
    return next.fetch_sub(1, std::memory_order_relaxed);
}

bool carriesId(const QAction* action)
{
    // Tests the exact type: data holding a string such as "5" is not an id, although toInt() would
    // convert it.
    return action->data().metaType() == QMetaType::fromType<int>();
}

} // namespace

IdMenu::IdMenu(QWidget* parent, const char* name) : QMenu(parent)
{
    compat::setObjectName(this, name);
    connect(this, &QMenu::triggered, this, &IdMenu::reportTriggered);
    connect(this, &QMenu::hovered, this, &IdMenu::reportHovered);
}

int IdMenu::insertItem(const QString& text, int id, int index)
{
    return insertItem(QIcon(), text, id, index);
}

int IdMenu::insertItem(const QIcon& icon, const QString& text, int id, int index)
{
    auto* action = new QAction(icon, text, this);
    // The id must be set before the action is placed; otherwise actionEvent would find empty data
    // and use up a fresh id first.
    const int assigned = assignId(action, id);
    placeAction(action, index);
    return assigned;
}

int IdMenu::insertItem(const QString& text, QMenu* submenu, int id, int index)
{
    return insertItem(QIcon(), text, submenu, id, index);
}

int IdMenu::insertItem(const QIcon& icon, const QString& text, QMenu* submenu, int id, int index)
{
    // A sub-menu brings its own action, which stays the sub-menu's property. Icon, text and id are
    // written to that shared action, so inserting the sub-menu into a second menu changes them in
    // the first too.
    QAction* action = submenu ? submenu->menuAction() : new QAction(this);
    action->setIcon(icon);
    action->setText(text);
    const int assigned = assignId(action, id);
    placeAction(action, index);
    return assigned;
}

int IdMenu::insertItem(const QString& text, const QObject* receiver, const char* member, const QKeySequence& shortcut,
                       int id, int index)
{
    const int assigned = insertItem(text, id, index);
    findItem(assigned)->setShortcut(shortcut);
    connectItem(assigned, receiver, member);
    return assigned;
}

int IdMenu::insertSeparator(int index)
{
    auto* action = new QAction(this);
    action->setSeparator(true);
    // Separators take ids as well, so they can be hidden or removed by id like other items.
    const int assigned = assignId(action, NO_ID);
    placeAction(action, index);
    return assigned;
}

bool IdMenu::connectItem(int id, const QObject* receiver, const char* member)
{
    QAction* action = findItem(id);
    if (!action || !receiver || !member)
        return false;
    // Uses the string-based connect, since member is SLOT() or SIGNAL() text. The signature
    // triggered() has no argument, so member cannot ask for the checked state. The result is false
    // if Qt cannot make the connection.
    return bool(QObject::connect(action, SIGNAL(triggered()), receiver, member));
}

int IdMenu::idAt(int index) const
{
    const QList<QAction*> all = actions();
    if (index < 0 || index >= all.size())
        return NO_ID;
    return idOf(all.at(index));
}

int IdMenu::indexOf(int id) const
{
    // Without this test a search for NO_ID would match an action whose data holds something other
    // than an id.
    if (id == NO_ID)
        return -1;
    const QList<QAction*> all = actions();
    // The first match in menu order wins if callers gave the same id twice.
    for (int i = 0; i < all.size(); ++i)
        if (idOf(all.at(i)) == id)
            return i;
    return -1;
}

QAction* IdMenu::findItem(int id) const
{
    const int index = indexOf(id);
    return index < 0 ? nullptr : actions().at(index);
}

int IdMenu::idOf(const QAction* action)
{
    return action && carriesId(action) ? action->data().toInt() : NO_ID;
}

bool IdMenu::isItemEnabled(int id) const
{
    const QAction* action = findItem(id);
    return action && action->isEnabled();
}

void IdMenu::setItemEnabled(int id, bool enable)
{
    if (QAction* action = findItem(id))
        action->setEnabled(enable);
}

bool IdMenu::isItemChecked(int id) const
{
    const QAction* action = findItem(id);
    return action && action->isChecked();
}

void IdMenu::setItemChecked(int id, bool on)
{
    if (QAction* action = findItem(id))
    {
        // Clearing the mark leaves the item checkable.
        action->setCheckable(true);
        action->setChecked(on);
    }
}

bool IdMenu::isItemVisible(int id) const
{
    const QAction* action = findItem(id);
    return action && action->isVisible();
}

void IdMenu::setItemVisible(int id, bool visible)
{
    if (QAction* action = findItem(id))
        action->setVisible(visible);
}

QString IdMenu::text(int id) const
{
    const QAction* action = findItem(id);
    return action ? action->text() : QString();
}

void IdMenu::changeItem(int id, const QString& text)
{
    if (QAction* action = findItem(id))
        action->setText(text);
}

void IdMenu::setWhatsThis(int id, const QString& text)
{
    if (QAction* action = findItem(id))
        action->setWhatsThis(text);
}

void IdMenu::removeItem(int id)
{
    // An unknown id becomes index -1, which removeItemAt ignores.
    removeItemAt(indexOf(id));
}

void IdMenu::removeItemAt(int index)
{
    const QList<QAction*> all = actions();
    if (index < 0 || index >= all.size())
        return;
    // The action is taken out of the menu before the parent test. One made by insertItem(text) is
    // then deleted, while a sub-menu's action has the sub-menu as parent and survives, ready to be
    // inserted again.
    QAction* action = all.at(index);
    removeAction(action);
    // Actions the menu made itself go with their item; others belong to
    // whoever made them.
    if (action->parent() == this)
        delete action;
}

int IdMenu::exec(const QPoint& pos, int indexAtPoint)
{
    const QList<QAction*> all = actions();
    QAction* atPoint = indexAtPoint >= 0 && indexAtPoint < all.size() ? all.at(indexAtPoint) : nullptr;
    // QMenu::exec returns null when the menu is dismissed, and idOf turns that into NO_ID.
    return idOf(QMenu::exec(pos, atPoint));
}

void IdMenu::actionEvent(QActionEvent* event)
{
    // Only empty data is filled in, so ids set by insertItem and data put there by other code are
    // kept. This runs before the base class handles the event.
    if (event->type() == QEvent::ActionAdded && event->action()->data().isNull())
        assignId(event->action(), NO_ID);
    QMenu::actionEvent(event);
}

void IdMenu::placeAction(QAction* action, int index)
{
    const QList<QAction*> all = actions();
    // A null "before" action appends. In a menu of three, index 1 inserts before the second item,
    // while 3 or -1 adds at the end.
    QWidget::insertAction(index >= 0 && index < all.size() ? all.at(index) : nullptr, action);
}

int IdMenu::assignId(QAction* action, int id)
{
    // Any negative id asks for a new one, not just NO_ID: passing -7 does not give the item id -7.
    const int assigned = id >= 0 ? id : nextAssignedId();
    action->setData(assigned);
    return assigned;
}

void IdMenu::reportTriggered(QAction* action)
{
    // Actions whose data is not an int produce no activated signal; QMenu::triggered still reports
    // them.
    const int id = idOf(action);
    if (id != NO_ID)
        emit activated(id);
}

void IdMenu::reportHovered(QAction* action)
{
    const int id = idOf(action);
    if (id != NO_ID)
        emit highlighted(id);
}

} // namespace compat
