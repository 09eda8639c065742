/*
 * Each constructor takes a step on the object it is given and the destructor ends it; in between,
 * the update locker works as an event filter that collects the areas whose painting it held back.
 */
#include "support/widgets/scoped_helpers.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include "esl/esl_assert.h"

QWidgetUpdateLocker::QWidgetUpdateLocker(QWidget* widget) : _widget(widget)
{
    ESL_ASSERT(widget);
    widget->installEventFilter(this);
}

QWidgetUpdateLocker::~QWidgetUpdateLocker()
{
    // Null once the widget has been destroyed, as QPointer clears itself.
    if (!_widget)
        return;
    // Goes before repaint(), which paints at once: a filter still installed would swallow that
    // paint event too.
    _widget->removeEventFilter(this);
    if (!_rect.isEmpty())
        _widget->repaint(_rect);
}

bool QWidgetUpdateLocker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _widget || event->type() != QEvent::Paint)
        return QObject::eventFilter(watched, event);
    // Grows to the bounding rectangle: (0,0,10,10) and (20,0,10,10) give (0,0,30,10).
    _rect |= static_cast<QPaintEvent*>(event)->rect();
    return true;
}

PainterSaver::PainterSaver(QPainter* painter) : _painter(painter)
{
    _painter->save();
}

PainterSaver::~PainterSaver()
{
    _painter->restore();
}

SignalBlocker::SignalBlocker(QObject* object) : _object(object)
{
    _object->blockSignals(true);
}

SignalBlocker::~SignalBlocker()
{
    _object->blockSignals(false);
}

RawByteArray::RawByteArray(const char* data, int length)
{
    _array.setRawData(data, static_cast<qsizetype>(length));
}

RawByteArray::~RawByteArray()
{
    _array.detach();
    _array.clear();
}
