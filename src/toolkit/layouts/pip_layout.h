// Picture in picture: one widget shown as a small picture, a fraction of the
// fitted width wide, at an offset the user may drag with the mouse.
#pragma once

#include <QObject>
#include <QPoint>

#include "toolkit/layouts/h_depends_w_layout.h"

class PIPLayout : public HDependsWLayout
{
    Q_OBJECT

public:
    // Drags the picture within the fitted rectangle; an event filter on the
    // picture widget that takes its mouse presses, releases and moves.
    class PIPMover : public QObject
    {
    public:
        explicit PIPMover(PIPLayout* layout);

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        void moveBy(const QPoint& to);

        PIPLayout* layout_;
        // (0, 0) while no drag is in progress.
        QPoint lastDragPoint_;
    };

    // sizeRatio is the picture's width as a fraction of the fitted width.
    PIPLayout(QWidget* widget, QWidget* parent, double sizeRatio, double ratio);

    double sizeRatio() const { return sizeRatio_; }
    // Ratios above 1 are taken as 1, with a warning.
    void setSizeRatio(double sizeRatio);
    QPoint offset() const { return offset_; }
    void setOffset(const QPoint& offset);
    void setOffset(int x, int y) { setOffset(QPoint(x, y)); }
    // Only a layout made movable before its widget is added gets a mover.
    bool isMovable() const { return movable_; }
    void setMovable(bool movable) { movable_ = movable; }

    void addItem(QLayoutItem* item) override;
    void setGeometry(const QRect& rect) override;

private:
    QPoint rescaledOffset(const QRect& from, const QSize& to) const;

    double sizeRatio_ = 1.0;
    QPoint offset_;
    bool movable_ = false;
    PIPMover* mover_ = nullptr;
};
