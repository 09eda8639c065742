// Scoped helpers that undo their step when they go: repaints, painter state, signals, borrowed bytes.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QRect>

class QPainter;

// Holds back the widget's repaints while it lives and repaints what they
// covered, once, when it goes.
class QWidgetUpdateLocker : public QObject
{
    Q_OBJECT

public:
    explicit QWidgetUpdateLocker(QWidget* widget);
    ~QWidgetUpdateLocker() override;

    QRect collectedRect() const { return _rect; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _widget;
    QRect _rect;
};

class PainterSaver
{
public:
    explicit PainterSaver(QPainter* painter);
    ~PainterSaver();
    PainterSaver(const PainterSaver&) = delete;
    PainterSaver& operator=(const PainterSaver&) = delete;

private:
    QPainter* _painter;
};

// Unblocks the signals when it goes, whatever they were before.
class SignalBlocker
{
public:
    explicit SignalBlocker(QObject* object);
    ~SignalBlocker();
    SignalBlocker(const SignalBlocker&) = delete;
    SignalBlocker& operator=(const SignalBlocker&) = delete;

private:
    QObject* _object;
};

// A byte array over outside memory, not copied. Copies taken of array()
// while it lives must be detached before the memory goes.
class RawByteArray
{
public:
    RawByteArray(const char* data, int length);
    ~RawByteArray();
    RawByteArray(const RawByteArray&) = delete;
    RawByteArray& operator=(const RawByteArray&) = delete;

    QByteArray& array() { return _array; }

private:
    QByteArray _array;
};
