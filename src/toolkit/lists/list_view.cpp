/*
 * Shows its rows as children of a single root item of zero height and sorts them so that rows that
 * compare equal keep their order. The root is made again whenever clear() or reset() has removed
 * it. Before a sort the rows are numbered in their present order, and compare() falls back on
 * these numbers when the texts tie. The sort direction comes from sortChildItems() while it runs,
 * otherwise from the header.
 */
#include "toolkit/lists/list_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <optional>

#include "esl/esl_assert.h"

namespace {

// The direction of a sort started through sortChildItems; other sorts go the
// way the header shows. GUI thread only.
std::optional<bool> explicitAscending;

// Sets the direction for one scope, since operator< has no parameter for it. The earlier value is
// put back rather than cleared, so a nested sort leaves the outer one its direction.
class ExplicitDirection
{
public:
    explicit ExplicitDirection(bool ascending) : previous_(explicitAscending) { explicitAscending = ascending; }
    ~ExplicitDirection() { explicitAscending = previous_; }
    ExplicitDirection(const ExplicitDirection&) = delete;
    ExplicitDirection& operator=(const ExplicitDirection&) = delete;

private:
    std::optional<bool> previous_;
};

bool isAscendingSort(const QTreeWidget* view)
{
    // Tests whether a direction is set, not its value: an explicit descending sort also overrides
    // the header.
    if (explicitAscending)
        return *explicitAscending;
    return !view || view->header()->sortIndicatorOrder() == Qt::AscendingOrder;
}

void numberTree(QTreeWidgetItem* parent)
{
    numberChildItems(parent);
    for (int i = 0; i < parent->childCount(); ++i)
        numberTree(parent->child(i));
}

} // namespace

void numberChildItems(QTreeWidgetItem* parent)
{
    int position = 0;
    for (int i = 0; i < parent->childCount(); ++i)
    {
        // Other kinds of items are passed over without using up a number.
        if (auto* item = dynamic_cast<ListViewItem*>(parent->child(i)))
            item->position = position++;
    }
}

ListView::ListView(QWidget* parent, const char* name, Qt::WindowFlags flags) : BasicListView(parent, name, flags)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    ensureRootItem();
    const bool connected =
        connect(this, &QTreeWidget::itemSelectionChanged, this, qOverload<>(&ListView::selectionChanged));
    ESL_ASSERT(connected && "ListView::ListView()");
    // Every sort, whoever starts it, sees the rows numbered in their order.
    connect(model(), &QAbstractItemModel::layoutAboutToBeChanged, this, &ListView::numberAllRows);
}

void ListView::clear()
{
    QTreeWidget::clear();
    ensureRootItem();
}

void ListView::reset()
{
    BasicListView::reset();
    ensureRootItem();
}

void ListView::selectionChanged()
{
    viewport()->update();
}

void ListView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    // The first row is the root's first child, not the top-level item. In an empty list only the
    // selection is cleared.
    case Qt::Key_Home:
        clearSelection();
        if (QTreeWidgetItem* first = rootItem->childCount() > 0 ? rootItem->child(0) : nullptr)
        {
            setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
            first->setSelected(true);
            scrollToItem(first);
        }
        event->accept();
        return;
    // A tree view uses these keys to collapse, expand or go to the parent, which can lead to the
    // invisible root.
    case Qt::Key_Left:
    case Qt::Key_Right: event->accept(); return;
    default: BasicListView::keyPressEvent(event);
    }
}

// The old root is only compared, never followed: it may be gone.
void ListView::ensureRootItem()
{
    // With a root in place this does nothing, so clear() and reset() can both call it.
    if (rootItem && indexOfTopLevelItem(rootItem) >= 0)
        return;
    rootItem = new ListViewRootItem(this);
    rootItem->setFlags(rootItem->flags() & ~Qt::ItemIsSelectable);
}

void ListView::numberAllRows()
{
    numberTree(invisibleRootItem());
}

ListViewItem::ListViewItem(QTreeWidget* parent) : BasicListViewItem(parent) {}

ListViewItem::ListViewItem(QTreeWidgetItem* parent) : BasicListViewItem(parent) {}

int ListViewItem::compareItems(QTreeWidgetItem* other, int column, bool) const
{
    return text(column).localeAwareCompare(other->text(column));
}

int ListViewItem::compare(QTreeWidgetItem* other, int column, bool ascending) const
{
    ESL_ASSERT(!!other);
    const int result = compareItems(other, column, ascending);
    if (result != 0)
        return result;
    const auto* item = dynamic_cast<const ListViewItem*>(other);
    if (!item)
        return 0;
    // For equal rows at 2 and 5, ascending asks whether 2 comes before 5 and gets 2 - 5 = -3, yes.
    // Descending asks whether 5 is less than 2 and again gets 2 - 5 = -3, so 2 stays first.
    return ascending ? position - item->position : item->position - position;
}

void ListViewItem::sortChildItems(int column, bool ascending)
{
    if (!treeWidget())
        return;
    // Fixes the present order of the direct children as the tie break before the sort moves them.
    numberChildItems(this);
    const ExplicitDirection direction(ascending);
    sortChildren(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Qt sorts descending by asking the reverse question: with the negated tie
// break, rows that compare equal keep their order both ways.
bool ListViewItem::operator<(const QTreeWidgetItem& other) const
{
    const QTreeWidget* view = treeWidget();
    const int column = view ? view->sortColumn() : 0;
    return compare(const_cast<QTreeWidgetItem*>(&other), column, isAscendingSort(view)) < 0;
}

ListViewRootItem::ListViewRootItem(QTreeWidget* view) : ListViewItem(view)
{
    setOpen(true);
    setHeight(0);
    if (view)
        view->setIndentation(0);
}

// Ignores its argument: a collapsed root would hide all its rows.
void ListViewRootItem::setOpen(bool)
{
    setExpanded(true);
}

// The height is fixed at 0 in every column (see data).
void ListViewRootItem::setHeight(int) {}

QVariant ListViewRootItem::data(int column, int role) const
{
    // An empty size keeps the root from taking up space above its first child.
    if (role == Qt::SizeHintRole)
        return QSize(0, 0);
    return ListViewItem::data(column, role);
}
