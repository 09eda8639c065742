// A one-column list whose items the user reorders by dragging them inside
// the list; every change of order is told by orderChanged().
#pragma once

#include <QMimeData>
#include <QTreeWidget>

class LiquidList : public QTreeWidget
{
    Q_OBJECT

public:
    explicit LiquidList(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    // Whether the item is the one being dragged; a null item asks whether no
    // item is being dragged.
    bool isDragged(const QTreeWidgetItem* item) const { return item == dragged_; }
    bool isOddRow(const QTreeWidgetItem* item) const;

    // The drag format of this process: item drags are understood only by
    // lists of the same process run.
    static QString dragFormat();

    void reset() override;

Q_SIGNALS:
    void orderChanged();

protected:
    // The drag data of the current item, null without one; the caller owns it.
    QMimeData* dragObject() const;
    // Where a drag came from; tests put their own source here.
    virtual QObject* dragSource(const QDropEvent* event) const;

    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    QTreeWidgetItem* itemWithIdentity(qint64 identity) const;
    QTreeWidgetItem* lastItem() const;
    void setDragged(QTreeWidgetItem* item);
    void moveDraggedTo(const QPoint& pos);
    void moveDraggedAfter(QTreeWidgetItem* target);
    void moveDraggedToTop();
    QTreeWidgetItem* takeDragged();
    void repaintItem(const QTreeWidgetItem* item);

    QTreeWidgetItem* dragged_ = nullptr;
    // Set while the list moves the dragged item itself.
    bool moving_ = false;
    QPoint pressPos_;
    bool pressed_ = false;
};
