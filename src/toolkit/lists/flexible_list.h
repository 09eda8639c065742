// A list of items of one common width in columns from top to bottom; the
// user changes the width of all columns by dragging a grip in the gap
// between two columns, and moves between columns with Left and Right.
#pragma once

#include <QListWidget>
#include <QListWidgetItem>

#include "toolkit/compat/list_view_compat.h"

class FlexibleList : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int kMinSpacing = 4;

    FlexibleList(int minItemWidth, int maxItemWidth, QWidget* parent = nullptr, const char* name = nullptr,
                 Qt::WindowFlags flags = {});

    int itemWidth() const { return itemWidth_; }
    // Kept within the minimum and maximum item width.
    void setItemWidth(int width);
    QListWidgetItem* dropItem() const { return drop_.item(); }

    // The gaps hold the grips: never narrower than 4 pixels.
    void setSpacing(int spacing);
    int spacing() const { return spacing_; }

    QRect visualRect(const QModelIndex& index) const override;

    void reset() override;

protected:
    // Whether a contents point lies on a grip; the cursor shows it.
    bool hitGrip(const QPoint& contentsPos);

    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    QPoint toContents(const QPoint& viewportPos) const;
    int gripPeriod() const { return itemWidth_ + spacing(); }
    void drawGrips(const QRect& updateRect);
    bool inSameColumn(int row, const QRect& rect) const;
    QListWidgetItem* itemLeftOf(int row) const;
    QListWidgetItem* itemRightOf(int row) const;

    compat::DropItemTracker<QListWidget, QListWidgetItem> drop_;
    // 0 when no grip is being dragged, else the number of columns left of
    // the dragged gap.
    int gripDrag_ = 0;
    int minItemWidth_;
    int maxItemWidth_;
    int itemWidth_;
    int spacing_ = kMinSpacing;
};

// An item of a flexible list: as wide as the list's item width, as high as
// the subclass says.
class FlexibleListItem : public QListWidgetItem
{
public:
    explicit FlexibleListItem(FlexibleList* view);

    bool isCurrent() const;
    bool isDropItem() const;

    virtual int itemHeight() const = 0;

    QVariant data(int role) const override;
};
