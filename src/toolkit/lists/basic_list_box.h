// A list box whose item under a drag is highlighted as a drop target.
#pragma once

#include <QListWidget>
#include <QListWidgetItem>

#include "toolkit/compat/list_view_compat.h"

class BasicListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit BasicListBox(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    QListWidgetItem* dropItem() const { return drop_.item(); }

    void reset() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    compat::DropItemTracker<QListWidget, QListWidgetItem> drop_;
};

// Only subclasses are made: they decide what an item shows. The drop item is
// shown in the highlight colours.
class BasicListBoxItem : public QListWidgetItem
{
public:
    bool isDropItem() const;

    QVariant data(int role) const override;

protected:
    explicit BasicListBoxItem(QListWidget* listBox);
    // Inserted right after the given item of the list box.
    BasicListBoxItem(QListWidget* listBox, QListWidgetItem* after);
};
