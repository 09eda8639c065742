// The main window's call table: the rows of the call query with icons for
// direction, media and emergency, local times, durations as minutes and
// seconds, emergency calls in red, cut texts ending in an ellipsis, and a few
// keys turned into requests.
#pragma once

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QTableView>

class QSqlError;

namespace Pemtor {
class OptimalSqlSelectCursor;
}

// One block of whole selected rows, top row first.
struct TableSelection
{
    int topRow = 0;
    int bottomRow = -1;
    int numRows() const { return bottomRow >= topRow ? bottomRow - topRow + 1 : 0; }
};

class PemtorTable : public QTableView
{
    Q_OBJECT

public:
    explicit PemtorTable(QWidget* parent = nullptr, const char* name = nullptr);
    ~PemtorTable() override;

    // The table owns the cursor and deletes the one it replaces; null drops
    // the rows. The cursor runs its statement here.
    void setSqlCursor(Pemtor::OptimalSqlSelectCursor* cursor);
    Pemtor::OptimalSqlSelectCursor* sqlCursor() const { return _cursor; }

    // Rows read so far (the cursor fetches more as the view scrolls).
    int numRows() const;
    int currentRow() const;
    // A hidden column passes the cell on to the next shown one.
    void setCurrentCell(int row, int column);
    // Reads up to the row; null when the row does not exist. The record stays
    // valid until the next call of seek or currentRecord.
    const QSqlRecord* seek(int row);
    // The current row's record; null when no row is current.
    const QSqlRecord* currentRecord();
    // The selected blocks of rows in the table's order.
    QList<TableSelection> selections() const;
    // Reads the rest of the result under the wait cursor and answers the row
    // count.
    int readAllRows();

    // The shown columns, in the cursor's column order from 0; the settings
    // outlive the cursor.
    void addColumn(const QString& caption);
    void hideTableColumn(int column);
    void setTableColumnWidth(int column, int width);

    // What NULL values show; empty by default.
    void setNullText(const QString& text) { _nullText = text; }
    const QString& nullText() const { return _nullText; }
    // The text a cell shows; images show nothing.
    QString cellText(int row, int column) const;

signals:
    void playOrStopCurrentRecording();
    void pauseOrResumeCurrentRecording();
    void deleteCurrentRecording();
    void copyCurrentRecording();
    // The current row changed, also to none.
    void currentChanged();
    void doubleClicked(int row, int column, int button, const QPoint& pos);
    void contextMenuRequested(int row, int column, const QPoint& pos);

protected:
    // The view's own current-index hook, beside the signal of the same name.
    using QTableView::currentChanged;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A current row in view stays in view when the table changes height, as
    // it does whenever the pane below it opens, closes or is resized.
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleError(const QSqlError& error);
    void connectSelection();
    // Gives the view the cursor (or none) with the column settings.
    void attachCursor();
    void replaceModel(QAbstractItemModel* model);
    void applyColumns();
    // Remembers widths the user changed before the view lets go of the model.
    void keepColumnWidths();
    void moveToLastRow();
    // True when part of the current row shows in a viewport of that height.
    bool currentRowShowsIn(int viewportHeight) const;

    Pemtor::OptimalSqlSelectCursor* _cursor = nullptr;
    QString _nullText;
    QList<QString> _columns;
    QList<int> _widths;
    QList<int> _hidden;
    QSqlRecord _record;
};
