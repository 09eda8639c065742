// The draggable bar between two neighbours of a splitter.
#pragma once

#include <QWidget>

class YSplitter;

class YSplitterHandle : public QWidget
{
    Q_OBJECT

public:
    // Made only by the splitter, which is also its parent.
    YSplitterHandle(Qt::Orientation orientation, YSplitter* splitter, const char* name = nullptr);

    Qt::Orientation orientation() const { return _orientation; }
    // Also sets the matching split cursor.
    void setOrientation(Qt::Orientation orientation);
    // The handle's index in the splitter's layout list.
    int id() const { return _id; }
    void setId(int id) { _id = id; }

    QSize sizeHint() const override;

signals:
    void MouseMoveSplitter(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the handle's leading edge goes for the event, along the orientation.
    int dragPosition(const QMouseEvent* event) const;

    Qt::Orientation _orientation;
    int _id = 0;
    YSplitter* _splitter;
};
