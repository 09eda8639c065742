/*
 * Shows the rows of an SQL cursor as the call list and keeps that list's look across cursor
 * changes. The table owns its cursor; captions, widths and hidden columns live in the table,
 * because each attach starts with a fresh model and they are applied again from there. Rows arrive
 * in blocks, so row counts cover what has been read so far, and seek() or readAllRows() fetch the
 * rest. A delegate paints the cells, sharing its text conversion with cellText(). Keys and mouse
 * actions leave as signals for the owner to act on.
 */
#include "viewer/windows/pemtor_table.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "esl/esl_debug_group.h"
#include "viewer/database/optimal_sql_select_cursor.h"
#include "viewer/database/viewer_columns.h"
#include "viewer/time_texts.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/message_boxes.h"

ESL_DEBUG_GROUP(table)

namespace {

using Pemtor::viewerColumns;

constexpr int textInset = 2;

// The column must be a valid index into viewerColumns; nothing checks it here.
const char* fieldName(int column)
{
    return viewerColumns[column].field;
}

// Compares by name, so a field is recognised wherever it stands in the record.
bool isField(const QSqlField& field, int column)
{
    return field.name() == QLatin1String(fieldName(column));
}

// Half of the free space, rounded to the nearest pixel, halves upwards.
int centredOffset(int cell, int image)
{
    // floor() keeps the rounding the same when the image is larger than the cell: a cell of 16 and
    // an image of 20 give floor(-1.5) = -2, where a plain cast would give -1. A cell of 20 and an
    // image of 17 give 2.
    return static_cast<int>(std::floor((cell - image) / 2.0 + 0.5));
}

QString imageOf(const QSqlField& field)
{
    // A null value reads as 0 and so takes the image of the unset case.
    const bool set = field.value().toInt() != 0;
    if (isField(field, Pemtor::VC_IS_EMERGENCY))
        return set ? QStringLiteral(":/images/call/type/emergency.png") : QString();
    if (isField(field, Pemtor::VC_IS_INBOUND))
        return set ? QStringLiteral(":/images/call/type/inbound.png")
                   : QStringLiteral(":/images/call/type/outbound.png");
    if (isField(field, Pemtor::VC_MEDIA_TYPE))
        return set ? QStringLiteral(":/images/call/type/webchat.png") : QStringLiteral(":/images/call/type/call.png");
    return QString();
}

bool isImageField(const QSqlField& field)
{
    return isField(field, Pemtor::VC_IS_EMERGENCY) || isField(field, Pemtor::VC_IS_INBOUND) ||
           isField(field, Pemtor::VC_MEDIA_TYPE);
}

QString fieldText(const QSqlField& field, const QString& nullText)
{
    // Null is settled before any conversion; otherwise a missing duration would read as 0.
    if (field.isNull())
        return nullText;
    if (isField(field, Pemtor::VC_CALL_TIME))
    {
        QDateTime time = field.value().toDateTime();
        return QLocale::system().toString(Pemtor::utcToLocal(time), QLocale::ShortFormat);
    }
    if (isField(field, Pemtor::VC_DURATION))
        return Pemtor::durationText(field.value().toInt());
    // Strings and raw bytes both pass through here, since a QVariant holding a string yields its
    // UTF-8 bytes.
    return QString::fromUtf8(field.value().toByteArray());
}

// Goes by the field's type, not by the text shown, so a number that is displayed as formatted text
// still stands on the right.
Qt::Alignment fieldAlignment(const QSqlField& field)
{
    switch (field.metaType().id())
    {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Paints the cells as the call list shows them: the item background of the
// style, then the field's image or text.
class CallCellDelegate : public QStyledItemDelegate
{
public:
    CallCellDelegate(PemtorTable* table) : QStyledItemDelegate(table), _table(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        ESL_DEBUG_PRINT(3, "PemtorTable::paintCell(..., row = %d, column = %d, ..., selected = %s, ...)\n", index.row(),
                        index.column(), selected ? "true" : "false");
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // With text and icon removed, the style draws just the background and the selection;
        // paintField() adds the content on top. Left in, the text would be painted twice.
        cell.text.clear();
        cell.icon = QIcon();
        if (isEmergencyRow(index))
        {
            // The style picks the group by the window's state, so all three are set to keep the
            // row red when the window loses focus.
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            {
                cell.palette.setBrush(group, QPalette::Text, Qt::red);
                cell.palette.setBrush(group, QPalette::HighlightedText, Qt::red);
            }
        }
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        paintField(painter, index, cell, selected);
    }

private:
    bool isEmergencyRow(const QModelIndex& index) const
    {
        // Reads the flag from the row's own emergency column, whichever cell is being painted, so
        // the whole row turns red.
        return index.model()->index(index.row(), Pemtor::VC_IS_EMERGENCY).data().toBool();
    }

    void paintField(QPainter* painter, const QModelIndex& index, const QStyleOptionViewItem& cell, bool selected) const
    {
        // Any other model, or a column past the cursor's fields, gets its background and nothing
        // more.
        const auto* cursor = qobject_cast<const Pemtor::OptimalSqlSelectCursor*>(index.model());
        if (!cursor || index.column() >= cursor->fields().count())
            return;
        // The cursor's field supplies name and type, the model the value. Clearing it for null
        // data makes fieldText() return the table's null text.
        QSqlField field = cursor->fields().field(index.column());
        field.setValue(index.data());
        if (index.data().isNull())
            field.clear();
        const QRect& rect = cell.rect;
        if (isImageField(field))
        {
            const QString path = imageOf(field);
            if (path.isEmpty())
                return;
            const QPixmap image(path);
            painter->drawPixmap(rect.left() + centredOffset(rect.width(), image.width()),
                                rect.top() + centredOffset(rect.height(), image.height()), image);
            return;
        }
        // The painter is shared by all cells, so the pen must not carry over to the next one.
        painter->save();
        painter->setPen(cell.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The inset applies on both sides: a cell 100 wide leaves 96 for the text, and the
        // ellipsis is measured against that.
        const QRect textRect = rect.adjusted(textInset, textInset, -textInset, -textInset);
        // A cut text ends in an ellipsis: cut silently, an e-mail address reads
        // like a wrong one.
        const QString text = painter->fontMetrics().elidedText(fieldText(field, _table->nullText()), cell.textElideMode,
                                                               textRect.width());
        painter->drawText(textRect, static_cast<int>(fieldAlignment(field)), text);
        painter->restore();
    }

    PemtorTable* _table;
};

// The wait cursor while the whole result is read.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

PemtorTable::PemtorTable(QWidget* parent, const char* name) : QTableView(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // The view does not take ownership of a delegate; the table as its parent deletes it.
    setItemDelegate(new CallCellDelegate(this));
    setTextElideMode(Qt::ElideRight);
    // A click on a header section is reported by the header, but the view does not sort the model
    // itself.
    setSortingEnabled(false);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSectionsClickable(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The table filters its own events, so eventFilter() sees a key before the view's own key
    // handling does.
    installEventFilter(this);
}

PemtorTable::~PemtorTable()
{
    // The view lets go of the cursor before it is deleted.
    replaceModel(nullptr);
    delete _cursor;
}

// Takes ownership of the cursor and deletes the previous one; null leaves the table empty. Passing
// the current cursor again changes nothing, which also keeps it from being deleted while in use.
void PemtorTable::setSqlCursor(Pemtor::OptimalSqlSelectCursor* cursor)
{
    if (cursor == _cursor)
        return;
    Pemtor::OptimalSqlSelectCursor* old = _cursor;
    _cursor = cursor;
    if (cursor)
    {
        // A failed select is reported, yet the cursor is still attached and owned.
        if (!cursor->select())
            handleError(cursor->lastError());
        for (int column = 0; column < _columns.size(); ++column)
            cursor->setHeaderData(column, Qt::Horizontal, _columns.at(column));
    }
    attachCursor();
    // Deleted once the view shows the new model, so the view never holds a deleted one.
    delete old;
    emit currentChanged();
}

void PemtorTable::attachCursor()
{
    QHeaderView* header = horizontalHeader();
    // Read before the model changes and set again afterwards, so that the header keeps showing the
    // same sort order.
    const int sortSection = header->sortIndicatorSection();
    const Qt::SortOrder sortOrder = header->sortIndicatorOrder();
    replaceModel(_cursor);
    applyColumns();
    header->setSortIndicator(sortSection, sortOrder);
    connectSelection();
}

void PemtorTable::replaceModel(QAbstractItemModel* model)
{
    // Every model comes with a selection model of its own, which the view
    // leaves behind; it may be emitting just now.
    QItemSelectionModel* old = selectionModel();
    setModel(model);
    // Setting the model already in place keeps the selection model, which must then not be
    // deleted.
    if (old && old != selectionModel())
        old->deleteLater();
}

void PemtorTable::keepColumnWidths()
{
    for (int column = 0; column < _widths.size(); ++column)
        if (!isColumnHidden(column))
            _widths[column] = columnWidth(column);
}

// Captions and widths grow together, and the position in them is the cursor's column number. A
// width of -1 means none was set, and applyColumns() then leaves the view's own.
void PemtorTable::addColumn(const QString& caption)
{
    _columns.append(caption);
    _widths.append(-1);
}

void PemtorTable::hideTableColumn(int column)
{
    if (!_hidden.contains(column))
        _hidden.append(column);
    hideColumn(column);
}

void PemtorTable::setTableColumnWidth(int column, int width)
{
    // The width is remembered for later models only when the column was added before.
    if (column >= 0 && column < _widths.size())
        _widths[column] = width;
    setColumnWidth(column, width);
}

void PemtorTable::applyColumns()
{
    if (!_cursor)
        return;
    for (int column = 0; column < _cursor->columnCount(); ++column)
    {
        // Columns without a caption are hidden: with 9 captions, a cursor of 12 columns hides 9 to
        // 11.
        const bool shown = column < _columns.size() && !_hidden.contains(column);
        setColumnHidden(column, !shown);
        if (shown && _widths.at(column) >= 0)
            setColumnWidth(column, _widths.at(column));
    }
}

void PemtorTable::connectSelection()
{
    // Every new model comes with a new selection model.
    if (!selectionModel())
        return;
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { emit currentChanged(); });
}

int PemtorTable::numRows() const
{
    return _cursor ? _cursor->rowCount() : 0;
}

int PemtorTable::currentRow() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

// Makes the cell current and its row the only selected one. A row not read yet has no valid index
// and is ignored.
void PemtorTable::setCurrentCell(int row, int column)
{
    if (!_cursor)
        return;
    // A hidden column cannot hold the keyboard's cell: the next shown one does.
    while (column < _cursor->columnCount() - 1 && isColumnHidden(column))
        ++column;
    const QModelIndex index = _cursor->index(row, column);
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Reads further blocks until the row is there, and returns null when the result ends first. The
// pointer refers to the table's one record, so the next seek() overwrites what it shows.
const QSqlRecord* PemtorTable::seek(int row)
{
    if (!_cursor || row < 0)
        return nullptr;
    while (row >= _cursor->rowCount() && _cursor->canFetchMore())
        _cursor->fetchMore();
    if (row >= _cursor->rowCount())
        return nullptr;
    _record = _cursor->record(row);
    return &_record;
}

const QSqlRecord* PemtorTable::currentRecord()
{
    return seek(currentRow());
}

QList<TableSelection> PemtorTable::selections() const
{
    QList<TableSelection> result;
    if (!selectionModel())
        return result;
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    // The merging below needs ascending rows, an order selectedRows() does not promise. Rows 7, 2,
    // 3 become the ranges 2 to 3 and 7 to 7.
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
    {
        if (!result.isEmpty() && result.last().bottomRow + 1 == row)
            result.last().bottomRow = row;
        else
            result.append(TableSelection{row, row});
    }
    return result;
}

int PemtorTable::readAllRows()
{
    if (!_cursor)
        return 0;
    WaitCursor wait;
    if (_cursor->canFetchMore())
    {
        // Attached, the view follows the result block by block; detached, it
        // takes all rows in one go. The current cell stays.
        const QModelIndex current = currentIndex();
        // Must come before the detach: attachCursor() sets the widths from this list, and the
        // user's own changes would be lost.
        keepColumnWidths();
        replaceModel(nullptr);
        while (_cursor->canFetchMore())
            _cursor->fetchMore();
        attachCursor();
        if (current.isValid())
            setCurrentCell(current.row(), current.column());
    }
    // Reported after the view is attached again; the rows read before the error stay.
    if (_cursor->lastError().isValid())
        handleError(_cursor->lastError());
    return _cursor->rowCount();
}

void PemtorTable::moveToLastRow()
{
    // The item views' own End stays in the row and goes to its last column.
    const int rows = numRows();
    if (rows == 0)
        return;
    // Without a current cell the column is -1, and the first one is taken.
    setCurrentCell(rows - 1, qMax(0, currentIndex().column()));
    scrollTo(currentIndex());
}

// The text as painted, but never shortened. Image columns, and cells outside the rows read so far,
// give an empty string.
QString PemtorTable::cellText(int row, int column) const
{
    if (!_cursor || column >= _cursor->fields().count())
        return QString();
    const QModelIndex index = _cursor->index(row, column);
    if (!index.isValid())
        return QString();
    QSqlField field = _cursor->fields().field(column);
    if (isImageField(field))
        return QString();
    field.setValue(index.data());
    if (index.data().isNull())
        field.clear();
    return fieldText(field, _nullText);
}

bool PemtorTable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this || event->type() != QEvent::KeyPress)
        return QTableView::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key())
    {
    // Returning true consumes the key, so the view does not also act on it.
    case Qt::Key_Space: emit pauseOrResumeCurrentRecording(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: emit playOrStopCurrentRecording(); return true;
    case Qt::Key_Delete: emit deleteCurrentRecording(); return true;
    case Qt::Key_End:
        if (!_cursor || !_cursor->query().driver())
            break;
        // The last row is known only once all are read, so the order of these two calls matters.
        readAllRows();
        moveToLastRow();
        return true;
    default: break;
    }
    return QTableView::eventFilter(watched, event);
}

void PemtorTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    // Looked up after the base handler, whose signals may have changed the rows.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit doubleClicked(index.row(), index.column(), static_cast<int>(event->button()),
                           event->globalPosition().toPoint());
}

// Also emitted for a click beside the cells, with -1 for row and column.
void PemtorTable::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    emit contextMenuRequested(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1,
                              event->globalPos());
}

void PemtorTable::resizeEvent(QResizeEvent* event)
{
    // The viewport has its new size already; the scroll position is still the
    // one the old size showed.
    const int heightChange = event->size().height() - event->oldSize().height();
    // Going from 300 to 200 high, the change is -100, and 200 - (-100) restores the old 300. A
    // current row that was in sight at that height is scrolled back; one the user had scrolled
    // away from is left there.
    const bool keepCurrentInView =
        event->oldSize().isValid() && heightChange != 0 && currentRowShowsIn(viewport()->height() - heightChange);
    QTableView::resizeEvent(event);
    if (keepCurrentInView)
        scrollTo(currentIndex());
}

bool PemtorTable::currentRowShowsIn(int viewportHeight) const
{
    const int row = currentRow();
    if (row < 0)
        return false;
    const int top = rowViewportPosition(row);
    // A partly visible row counts: at top -5 and 20 high its lower 15 pixels show, at top -20 none
    // do.
    return top + rowHeight(row) > 0 && top < viewportHeight;
}

void PemtorTable::handleError(const QSqlError& /*error*/)
{
    // Shown after the model call returned, never from inside painting; the
    // error's own text is neither shown nor logged.
    QMetaObject::invokeMethod(
        this, [] { Pemtor::criticalMessage(Pemtor::translate(tsNoResponse)); }, Qt::QueuedConnection);
}
