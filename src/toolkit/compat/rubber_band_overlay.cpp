#include "toolkit/compat/rubber_band_overlay.h"

#include <QPainter>

#include "esl/esl_assert.h"

namespace compat {

RubberBandOverlay::RubberBandOverlay(QWidget* parent) : QWidget(parent)
{
    ESL_ASSERT(parent);
    setObjectName(QStringLiteral("rubber band"));
    // The band must not take the mouse from the handle being dragged.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void RubberBandOverlay::showBand(const QRect& band)
{
    setGeometry(band);
    raise();
    show();
}

void RubberBandOverlay::hideBand()
{
    hide();
}

void RubberBandOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::gray);
}

} // namespace compat
