// A multi-column list without tree decoration whose column titles, widths and
// order belong to a Header above it: titles sort, the header's context menu
// hides and shows columns, cells show tips from a supplier, and the space
// below the rows continues the rows in alternating stripes.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "toolkit/lists/column_header.h"

class ListView;
class QTreeWidgetItem;

namespace functor {
class FunctorMenu;
}

class FlatTable : public QWidget
{
    Q_OBJECT

public:
    struct ColumnInfo
    {
        QString title;
        // Offered in the header menu only while optional columns are shown.
        bool optional;
        // The user's choice to hide the column.
        bool hidden;
    };

    class TipProvider
    {
    public:
        virtual ~TipProvider() = default;
        // The tip of one cell; empty for none.
        virtual QString tip(QTreeWidgetItem* item, int column) = 0;
    };

    struct Sorting
    {
        // -1 when the view is not sorted.
        int column;
        bool ascending;
    };

    // Disables painting of the table's rows while it lives and restores the
    // state it found.
    class UpdateLocker
    {
    public:
        explicit UpdateLocker(FlatTable* table);
        ~UpdateLocker();
        UpdateLocker(const UpdateLocker&) = delete;
        UpdateLocker& operator=(const UpdateLocker&) = delete;

    private:
        QWidget* viewport_;
        bool wasEnabled_;
    };

    // The supplier may be null and stays the caller's.
    FlatTable(QWidget* parent, TipProvider* tipProvider, bool clickableTitles, bool oneRowView);
    ~FlatTable() override;

    // The column's id is the number of columns added before it.
    void addColumn(const QString& title, bool optional, int alignment);
    // Hides the columns the user hid, and the optional ones unless shown is
    // true; never shows a column.
    void setOptionalColumnsShown(bool shown);
    // Hides or shows the column at a display position.
    void toggleColumn(int position);

    void descriptors(std::vector<Header::Descriptor>& out) const;
    // Ignored unless there is one descriptor per column.
    void setDescriptors(const std::vector<Header::Descriptor>& dsc);

    void setSorting(int column, bool ascending);
    Sorting sorting() const;

    bool isColumnVisible(int section) const;
    // The column id at a display position.
    int sectionAt(int position) const;

    void clear();
    int contentsY() const;
    void setContentsY(int y);
    ListView* listView() const;
    Header* header() const { return header_; }
    const std::vector<ColumnInfo>& columns() const { return columns_; }

    void setCurrentItem(QTreeWidgetItem* item);
    // The current item when it is selected, else null.
    QTreeWidgetItem* selectedCurrentItem() const;

signals:
    void changed();
    void contextMenuRequested(QTreeWidgetItem* item, const QPoint& globalPos, int column);

public slots:
    void columnsChanged(const Header::Columns& columns);
    void onColumnClicked(size_t column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    functor::FunctorMenu& columnMenu() const;
    void popUpColumnMenu(const QPoint& globalPos);
    bool showCellTip(QEvent* event);
    void requestContextMenu(const QPoint& viewportPos);

    bool optionalColumnsShown_ = false;
    Header* header_;
    ListView* view_;
    TipProvider* tipProvider_;
    std::unique_ptr<functor::FunctorMenu> columnMenu_;
    std::vector<ColumnInfo> columns_;
};
