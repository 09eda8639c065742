#include "toolkit/lists/h_list_view.h"

#include "toolkit/compat/qt3_compat.h"

HListView::HListView(QWidget* parent, const char* name) : QListWidget(parent)
{
    compat::setObjectName(this, name);
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // Columns as wide as their widest item; rows of one height.
    setUniformItemSizes(false);
}

void HListView::relayout()
{
    doItemsLayout();
}
