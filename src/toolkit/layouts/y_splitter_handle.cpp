/*
 * Turns mouse input on the bar into positions for the owning splitter, which does the actual
 * moving. A press records where the bar was grabbed in a variable shared by all handles, and later
 * moves and the release subtract that offset. With opaque resize a left-button move shifts the
 * neighbours at once; otherwise moves just draw a band and the release performs the move. Size and
 * painting are left to the parent's style.
 */
#include "toolkit/layouts/y_splitter_handle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "esl/esl_assert.h"
#include "toolkit/compat/qt3_compat.h"
#include "toolkit/layouts/splitter_geometry.h"
#include "toolkit/layouts/y_splitter.h"

namespace {

// One mouse drags one handle at a time, whichever splitter it belongs to.
int dragOffset = 0;

} // namespace

YSplitterHandle::YSplitterHandle(Qt::Orientation orientation, YSplitter* splitter, const char* name)
    : QWidget(splitter), _orientation(orientation), _splitter(splitter)
{
    ESL_ASSERT(splitter);
    compat::setObjectName(this, name);
    setAutoFillBackground(true);
    setOrientation(orientation);
}

void YSplitterHandle::setOrientation(Qt::Orientation orientation)
{
    _orientation = orientation;
    setCursor(orientation == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
}

QSize YSplitterHandle::sizeHint() const
{
    const int width = _splitter->handleWidth();
    QStyleOption option(0);
    option.initFrom(this);
    // Drops the state flags that initFrom took from the widget, so hover or focus is not passed on
    // in the option.
    option.state = QStyle::State_None;
    return parentWidget()->style()->sizeFromContents(QStyle::CT_Splitter, &option, QSize(width, width), this);
}

void YSplitterHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragOffset = along(_orientation, event->position().toPoint());
}

void YSplitterHandle::mouseMoveEvent(QMouseEvent* event)
{
    // The id is read after the signal: a receiver may reorder the splitter.
    emit MouseMoveSplitter(_id);
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int position = dragPosition(event);
    // moveHandle snaps by itself, but the band needs the snapped position so that it shows where a
    // release would land.
    if (_splitter->opaqueResize())
        _splitter->moveHandle(position, _id);
    else
        _splitter->drawRubberBand(_splitter->snapPosition(position, _id));
}

void YSplitterHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (_splitter->opaqueResize() || event->button() != Qt::LeftButton)
        return;
    const int position = dragPosition(event);
    _splitter->drawRubberBand(-1);
    _splitter->moveHandle(position, _id);
}

void YSplitterHandle::paintEvent(QPaintEvent*)
{
    if (!parentWidget())
        return;
    QStyleOption option(0);
    option.rect = rect();
    option.palette = palette();
    option.state = QStyle::State_None;
    if (_orientation == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    if (isEnabled())
        option.state |= QStyle::State_Enabled;
    QPainter painter(this);
    parentWidget()->style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
}

int YSplitterHandle::dragPosition(const QMouseEvent* event) const
{
    // Global coordinates are used because the handle can move under the pointer during the drag,
    // which shifts its local ones. Grabbed 2 pixels in, with the pointer at 150 in the splitter,
    // the result is 148.
    const QPoint inSplitter = _splitter->mapFromGlobal(event->globalPosition().toPoint());
    return along(_orientation, inSplitter) - dragOffset;
}
