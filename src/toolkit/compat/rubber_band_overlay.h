// A drag band drawn as a small child widget over its parent: Qt paints only
// inside paint events, so the band cannot be XOR-drawn onto the parent and
// erased by drawing it again.
#pragma once

#include <QRect>
#include <QWidget>

namespace compat {

class RubberBandOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit RubberBandOverlay(QWidget* parent);

    // Shows the band over the rectangle (parent coordinates), above the
    // parent's other children.
    void showBand(const QRect& band);
    void hideBand();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace compat
