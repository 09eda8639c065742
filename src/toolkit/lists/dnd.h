// Drag and drop helpers: a registry of drop handlers, one per MIME format,
// that a widget's drop events ask, and drag data that owns and serves any
// other MIME data.
#pragma once

#include <QMimeData>
#include <QPointer>
#include <QString>
#include <QVector>

class QDrag;
class QDropEvent;
class QWidget;

namespace dnd {

class Handler;

// The handlers of one widget, in registration order. It does not own them;
// a handler leaves when destroyed, and the list lets its handlers go when it
// is destroyed first.
class HandlerList
{
public:
    HandlerList() = default;
    ~HandlerList();
    HandlerList(const HandlerList&) = delete;
    HandlerList& operator=(const HandlerList&) = delete;

    void add(Handler* handler);
    void remove(Handler* handler);
    const QVector<Handler*>& handlers() const { return handlers_; }

private:
    QVector<Handler*> handlers_;
};

// Takes drops of one MIME format.
class Handler
{
public:
    // Appends itself to list.
    Handler(HandlerList& list, const char* format);
    virtual ~Handler();
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    virtual bool canHandle(QDropEvent* event) = 0;
    virtual void handle(QDropEvent* event) = 0;

    const QString& format() const { return format_; }

private:
    friend class HandlerList;

    QString format_;
    QVector<HandlerList*> lists_;
};

// Whether some handler's format is provided by the event and the handler
// can take it; for drag-enter and drag-move events.
bool canDrop(const HandlerList& list, QDropEvent* event);
// The first such handler accepts the event and handles it; when there is
// none, the event is left as it was.
void handleDrop(HandlerList& list, QDropEvent* event);

// Drag data that owns another MIME data object and serves its formats and
// data. Once a drag starts, the QDrag owns this object.
class SafeDragObject : public QMimeData
{
    Q_OBJECT

public:
    // Takes ownership of mime, which must not be null.
    SafeDragObject(QMimeData* mime, QWidget* dragSource, const char* name);
    ~SafeDragObject() override;

    QWidget* dragSource() const { return dragSource_; }

    // The n-th format, or an empty text.
    QString format(int n) const;
    bool provides(const char* format) const;
    QByteArray encodedData(const char* format) const;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

    // A drag from the drag source carrying this object, which it then owns.
    QDrag* makeDrag();
    // Runs a drag made by makeDrag and returns the action the drop took; this
    // object goes with the drag afterwards.
    Qt::DropAction drag(Qt::DropActions actions = Qt::CopyAction, Qt::DropAction defaultAction = Qt::IgnoreAction);

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QMimeData* mime_;
    QPointer<QWidget> dragSource_;
};

} // namespace dnd
