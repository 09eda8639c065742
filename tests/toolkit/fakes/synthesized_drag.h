// Offscreen Qt runs no real drag: these send the events a drag would bring
// to a view's viewport, and make a view that takes every drag, as a list
// that accepts drops does (Qt only sends moves to a widget that took the
// drag's entering).
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QWidget>

template <class View>
class AcceptingDrops : public View
{
public:
    using View::View;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        View::dragEnterEvent(event);
        event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        View::dragMoveEvent(event);
        event->acceptProposedAction();
    }
};

// Qt sends a drag's moves, drop and leave to the widget that took its
// entering, whatever widget they are sent to, until a drop or leave ends the
// drag, and keeps that widget even once it is destroyed: a test that leaves
// a drag open hands the next drag test a widget that is gone. A fixture that
// sends drags holds one of these, which ends any open drag as its test starts
// and as it ends.
class NoOpenDrag
{
public:
    NoOpenDrag() { end(); }
    ~NoOpenDrag() { end(); }
    NoOpenDrag(const NoOpenDrag&) = delete;
    NoOpenDrag& operator=(const NoOpenDrag&) = delete;

private:
    // A widget of its own takes the entering, which replaces the old target
    // without touching it, and then the leave, which forgets the target.
    static void end();
};

// Sends one drag event of the type (enter, move, leave or drop) at the
// viewport point; true when the receiver accepted it.
inline bool sendDragEvent(QWidget* viewport, QEvent::Type type, QPoint pos, const QMimeData* data,
                          Qt::DropAction action = Qt::CopyAction)
{
    switch (type)
    {
    case QEvent::DragEnter:
    {
        QDragEnterEvent e(pos, action, data, Qt::LeftButton, Qt::NoModifier);
        e.ignore();
        QApplication::sendEvent(viewport, &e);
        return e.isAccepted();
    }
    case QEvent::DragMove:
    {
        QDragMoveEvent e(pos, action, data, Qt::LeftButton, Qt::NoModifier);
        e.ignore();
        QApplication::sendEvent(viewport, &e);
        return e.isAccepted();
    }
    case QEvent::Drop:
    {
        QDropEvent e(QPointF(pos), action, data, Qt::LeftButton, Qt::NoModifier);
        e.ignore();
        QApplication::sendEvent(viewport, &e);
        return e.isAccepted();
    }
    default:
    {
        QDragLeaveEvent e;
        QApplication::sendEvent(viewport, &e);
        return e.isAccepted();
    }
    }
}

inline void NoOpenDrag::end()
{
    AcceptingDrops<QWidget> catcher;
    catcher.setAcceptDrops(true);
    const QMimeData data;
    sendDragEvent(&catcher, QEvent::DragEnter, {}, &data);
    sendDragEvent(&catcher, QEvent::DragLeave, {}, &data);
}
