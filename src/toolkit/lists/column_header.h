// A strip of column titles above a list that owns the list's column
// geometry: each column's share of the width, the order and which columns
// are hidden. Gaps are dragged to resize, titles dropped on each other to
// reorder; the resulting pixel widths go out through columnsChanged.
#pragma once

#include <QLabel>
#include <QLayout>
#include <QPoint>
#include <memory>
#include <vector>

#include "support/exec/functor.h"

class Header : public QWidget
{
    Q_OBJECT

public:
    struct Section
    {
        size_t left;
        size_t width;
        size_t column;
        bool operator==(const Section&) const = default;
    };
    using Sections = std::vector<Section>;

    struct Column
    {
        size_t width;
        size_t column;
        bool operator==(const Column&) const = default;
    };
    using Columns = std::vector<Column>;

    struct Descriptor
    {
        double share;
        size_t column;
        bool visible;
    };

    class Layout;

    explicit Header(bool clickable, QWidget* parent = nullptr);

    void addColumn(const QString& title);
    void setColumnVisible(size_t position, bool visible);
    void hideColumn(size_t position) { setColumnVisible(position, false); }
    void showColumn(size_t position) { setColumnVisible(position, true); }
    void descriptors(std::vector<Descriptor>& out) const;
    void setDescriptors(const std::vector<Descriptor>& dsc);

    const Sections& sections() const { return sections_; }
    Layout* headerLayout() const { return layout_; }

signals:
    void columnsChanged(const Header::Columns& columns);
    void columnClicked(size_t column);
    void changed();

public slots:
    void headerClicked();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class Layout;
    struct Hit
    {
        size_t index;
        bool onGap;
    };

    void onLayoutChanged();
    void endDrag(bool force);
    void emitColumns();
    Hit hitTest(const QPoint& point, bool allowBeforeFirst) const;
    void updateCursor(const QPoint& point);
    bool pressPending() const { return pressed_ != sections_.size(); }
    void dragGap(const QPoint& point);
    void dropTitle(const QPoint& point);

    const bool clickable_;
    Sections sections_;
    size_t pressed_ = 0;
    bool resizing_ = false;
    QPoint last_;
    Layout* layout_;
};

class Header::Layout : public QLayout
{
public:
    struct Entry
    {
        QLayoutItem* item;
        double share;
        size_t column;
    };

    Layout(Header* header, Header::Sections* sections);
    ~Layout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* takeAt(int index) override;
    QLayoutItem* itemAt(int index) const override;
    int count() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    std::vector<Entry>& entries() { return entries_; }
    const std::vector<Entry>& entries() const { return entries_; }
    void normalise();
    // Runs the header's reset: a pending press is cancelled.
    void reset();

    static bool isVisible(const Entry& entry);
    // The slot widths of a layout pass over width, zero for hidden entries.
    std::vector<int> distribute(int width) const;

private:
    // Width and height an item takes inside its slot.
    static QSize itemSize(QLayoutItem* item, int slot);
    static void run(const std::unique_ptr<functor::Command<void>>& command);

    Header::Sections* sections_;
    std::unique_ptr<functor::Command<void>> sectionsChanged_;
    std::unique_ptr<functor::Command<void>> reset_;
    std::vector<Entry> entries_;
};

// A label whose size hint is its whole text on one line.
template <class Label>
class HintLabel : public Label
{
public:
    using Label::Label;
    QSize sizeHint() const override
    {
        const QFontMetrics metrics = this->fontMetrics();
        return QSize(metrics.horizontalAdvance(this->text()), metrics.height());
    }
};
