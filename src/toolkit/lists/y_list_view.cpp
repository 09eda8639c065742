#include "toolkit/lists/y_list_view.h"

#include <QKeyEvent>

YListView::YListView(QWidget* parent) : QListView(parent) {}

void YListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (event->key() != Qt::Key_Delete || !current.isValid())
    {
        QAbstractItemView::keyPressEvent(event);
        return;
    }
    const QString text = current.data(Qt::DisplayRole).toString();
    // A model that refuses the removal keeps the row: nothing was deleted.
    if (model()->removeRows(current.row(), 1, QModelIndex()))
        emit itemDeleted(text);
    event->accept();
}
