#include "toolkit/widgets/level_meter.h"

#include <QPainter>

#include "toolkit/compat/qt3_compat.h"

namespace {

constexpr int LINE_WIDTH = 2;
constexpr int MID_LINE_WIDTH = 1;
// Segments are 3 pixels wide with a 1-pixel gap, inside a 3-pixel border.
constexpr int BORDER = 3;
constexpr int SEGMENT_PITCH = 4;
constexpr int SEGMENT_WIDTH = 3;
// Below this fraction of the bar segments turn from green to yellow, above
// it from yellow to orange.
constexpr float YELLOW_AT = 0.7f;
constexpr float COLOUR_RANGE = 175.0f;
constexpr float COLOUR_BASE = 80.0f;
constexpr int FULL = 255;

float segmentCount(int width)
{
    return float((width - 2 * BORDER) / SEGMENT_PITCH);
}

QColor segmentColour(float f)
{
    if (f < YELLOW_AT)
        return QColor(int(f / YELLOW_AT * COLOUR_RANGE + COLOUR_BASE), FULL, 0);
    return QColor(FULL, int((1 - f) / (1 - YELLOW_AT) * COLOUR_RANGE + COLOUR_BASE), 0);
}

} // namespace

LevelMeter::LevelMeter(int maxValue, QWidget* parent, const char* name, Qt::WindowFlags f)
    : QFrame(parent, f), maxValue_(maxValue)
{
    compat::setObjectName(this, name);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setLineWidth(LINE_WIDTH);
    setMidLineWidth(MID_LINE_WIDTH);
}

LevelMeter::LevelMeter(QWidget* parent, const char* name, Qt::WindowFlags f)
    : LevelMeter(DEFAULT_MAX_VALUE, parent, name, f)
{}

int LevelMeter::litSegments() const
{
    if (maxValue_ <= 0)
        return 0;
    return int(float(level_) / float(maxValue_) * segmentCount(width()));
}

void LevelMeter::setLevel(int level)
{
    // Summed in 64 bits: two large levels must not overflow.
    level_ = int(qBound<qint64>(0, (qint64(level) + level_) / 2, qMax<qint64>(maxValue_, 0)));
    repaint();
}

void LevelMeter::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const float segments = segmentCount(width());
    const int lit = litSegments();
    QPainter painter(this);
    for (int i = 0; i < lit; ++i)
    {
        const int x = BORDER + SEGMENT_PITCH * i;
        painter.fillRect(QRect(QPoint(x, BORDER), QPoint(x + SEGMENT_WIDTH - 1, height() - BORDER - 1)),
                         segmentColour(float(i) / segments));
    }
}
