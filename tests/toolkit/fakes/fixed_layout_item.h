// A layout item with fixed sizes and no style behind them, which remembers
// the geometry it was given.
#pragma once

#include <QLayoutItem>

class FixedLayoutItem : public QLayoutItem
{
public:
    // The defaults make an item that wants no extra room and can take sizes from 0 x 0 up to the
    // largest a layout allows.
    explicit FixedLayoutItem(QSize hint, Qt::Orientations expanding = {}, QSize minimum = QSize(0, 0),
                             QSize maximum = QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX))
        : hint_(hint), minimum_(minimum), maximum_(maximum), expanding_(expanding)
    {}

    QSize sizeHint() const override { return hint_; }
    QSize minimumSize() const override { return minimum_; }
    QSize maximumSize() const override { return maximum_; }
    Qt::Orientations expandingDirections() const override { return expanding_; }
    // A layout may skip empty items, so this one never reports itself as empty.
    bool isEmpty() const override { return false; }
    // Stored unclamped, so a test sees exactly what the layout handed out, even beyond maximum_.
    void setGeometry(const QRect& rect) override { geometry_ = rect; }
    QRect geometry() const override { return geometry_; }

private:
    QSize hint_;
    QSize minimum_;
    QSize maximum_;
    Qt::Orientations expanding_;
    QRect geometry_;
};
