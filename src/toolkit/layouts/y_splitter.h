// A frame that lays its child widgets side by side or one above the other,
// with a draggable handle between each two neighbours; widgets can be
// collapsed by dragging past their minimum, and the sizes saved as a line.
#pragma once

#include <memory>
#include <vector>

#include <QFrame>
#include <QList>

class QTextStream;
class YSplitterHandle;
struct YLayoutStruct;

// One entry of the splitter's layout list: a child widget or a handle.
struct YSplitterLayoutStruct
{
    // Extent along the orientation; -1 until first computed.
    int storedSize = -1;
    unsigned isHandle : 1 = 0;
    // 0 never, 1 always, 2 as the splitter's children-collapsible flag says.
    unsigned collapsible : 2 = 2;
    unsigned resizeMode : 2 = 3;
    QWidget* widget = nullptr;
    // The widget as a plain object, for matching it while it is destroyed.
    QObject* object = nullptr;
};

class YSplitter : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation)
    Q_PROPERTY(bool opaqueResize READ opaqueResize WRITE setOpaqueResize)
    Q_PROPERTY(int handleWidth READ handleWidth WRITE setHandleWidth)
    Q_PROPERTY(bool childrenCollapsible READ childrenCollapsible WRITE setChildrenCollapsible)

public:
    enum ResizeMode
    {
        Stretch,
        KeepSize,
        FollowSizeHint,
        Auto
    };

    explicit YSplitter(QWidget* parent = nullptr, const char* name = nullptr);
    explicit YSplitter(Qt::Orientation orientation, QWidget* parent = nullptr, const char* name = nullptr);
    ~YSplitter() override;

    virtual void setOrientation(Qt::Orientation orientation);
    Qt::Orientation orientation() const { return _orientation; }

    void setChildrenCollapsible(bool collapsible);
    bool childrenCollapsible() const;
    void setWidgetCollapsible(QWidget* widget, bool collapsible);
    virtual void setWidgetResizeMode(QWidget* widget, ResizeMode mode);
    virtual void setOpaqueResize(bool on = true);
    bool opaqueResize() const;

    void moveWidgetToFront(QWidget* widget);
    void moveWidgetToBack(QWidget* widget);

    // One size per widget, 0 for a collapsed one.
    QList<int> sizes() const;
    void setSizes(const QList<int>& sizes);

    int handleWidth() const;
    void setHandleWidth(int width);

    // The index of the handle after the widget; 0 when there is none.
    int handleAfter(QWidget* widget) const;
    // The far range of the handle, collapsing included; ids that are not
    // handles leave both untouched.
    void dragRange(int id, int* farMin, int* farMax);
    // Where a drag of the handle to the position would land.
    int snapPosition(int position, int id);
    // Moves the handle to the position (contents coordinates along the
    // orientation), pushing or collapsing the widgets on both sides.
    void moveHandle(int position, int id);
    // Draws the drag band at the position, erasing the previous one; -1
    // only erases.
    virtual void drawRubberBand(int position);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Written as "[120,H,0,300]": stored sizes, H for hidden, 0 for collapsed.
    friend QTextStream& operator<<(QTextStream& stream, const YSplitter& splitter);
    friend QTextStream& operator>>(QTextStream& stream, YSplitter& splitter);

protected:
    bool event(QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    using Entry = YSplitterLayoutStruct;
    struct Ranges;
    struct Private;

    void init(Qt::Orientation orientation, const char* name);
    void flushChildInserted();
    void childInserted(QObject* child);
    void childRemoved(QObject* child);

    Entry* findEntry(const QWidget* widget) const;
    int indexOf(const QWidget* widget) const;
    Entry* entryFor(QWidget* widget);
    Entry* insertWidgetEntry(QWidget* widget, bool atFront);
    YSplitterHandle* makeHandle(const QWidget* widget, int id);
    void renumberHandles();
    bool isHandleId(int id) const;
    int storedSize(Entry* entry) const;
    bool isCollapsible(const Entry* entry) const;

    void recalculateLimits(bool update);
    void relayout();
    void buildLayoutItems(QList<YLayoutStruct>& items, bool secondPass, bool* autoWithFactor, bool* autoWithoutFactor);
    void placeWidget(QWidget* widget, int position, int size, bool byDrag);
    void refreshHandles();

    int nearestVisibleNeighbour(int id, int direction, int* collapsibleSize) const;
    Ranges ranges(int id) const;
    int snap(int position, const Ranges& range) const;
    void moveChain(bool forward, int position, int index, int step, bool mayCollapse);
    QRect bandRect(int position) const;

    QSize childrenSizeHint(bool minimum) const;

    void writeState(QTextStream& stream) const;
    void readState(const QString& line);

    Qt::Orientation _orientation = Qt::Horizontal;
    std::unique_ptr<Private> d;
};
