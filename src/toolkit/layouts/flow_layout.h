// A layout that places its items in rows from left to right, starting a new
// row when the next item no longer fits; the rows' spare width goes to the
// items that want to expand, so its height depends on its width.
#pragma once

#include <QLayout>
#include <list>

class FlowLayout : public QLayout
{
    Q_OBJECT

public:
    explicit FlowLayout(int spacing = -1);
    FlowLayout(QLayout* parentLayout, int spacing = -1);
    FlowLayout(QWidget* parent, int margin, int spacing);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Fills the rows against the layout width and returns their height;
    // places the items only when asked to.
    int layoutRows(const QRect& rect, bool place) const;

    std::list<QLayoutItem*> items_;
    // The last width wider than 1 pixel that the layout was set to or asked
    // about: narrower rectangles are fill-ins, not real widths.
    mutable int layoutWidth_ = 0;
};
