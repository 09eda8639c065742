/*
 * Writes widget, header and splitter state as comma-separated items and reads it back. Each writer
 * has a reader that must agree with it on the order of the items, and both sides share the same
 * quote and delimiter. Stored text is not relied on: numbers are parsed into optionals, and a bad
 * one falls back to the widget's present value or ends the restoring, depending on the reader.
 */
#include "support/widgets/widget_state_texts.h"

#include <optional>

#include <QHeaderView>
#include <QList>
#include <QRect>
#include <QSizePolicy>
#include <QSplitter>
#include <QStringList>
#include <QWidget>

#include "esl/esl_assert.h"
#include "support/text/delimited_text.h"
#include "support/widgets/window_placement.h"

namespace {

constexpr QChar kQuote = u'"';
constexpr QChar kDelimiter = u',';
constexpr qsizetype kStateItemCount = 6;
constexpr int kNoSortSection = -1;

// Positions of the items in the order widgetStateText() writes them; kStateItemCount must match
// their number.
enum StateItem
{
    SI_VISIBILITY,
    SI_STATE,
    SI_LEFT,
    SI_TOP,
    SI_WIDTH,
    SI_HEIGHT,
};

const QString kHidden = QStringLiteral("-");
const QString kShown = QStringLiteral("+");

// The active bit is left out, so restoring a state does not touch it.
constexpr Qt::WindowStates kStateBits = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// Empty text, trailing letters as in "12px" and values beyond int all give no number.
std::optional<int> readNumber(const QString& item)
{
    bool ok = false;
    const int value = item.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> readSize(const QString& item)
{
    const std::optional<int> size = readNumber(item);
    return size && *size >= 0 ? size : std::nullopt;
}

std::optional<int> readSection(const QHeaderView* header, const QString& item)
{
    const std::optional<int> section = readNumber(item);
    return section && *section >= 0 && *section < header->count() ? section : std::nullopt;
}

QString joinNumbers(const QList<int>& numbers)
{
    QStringList items;
    for (int number : numbers)
        items.push_back(QString::number(number));
    return joinQuoted(items, kQuote, kDelimiter);
}

// Minimised is tested first, because a minimised window can carry the maximised bit as well; such
// a window is stored as "min".
WidgetPersistentState stateOf(const QWidget* widget)
{
    if (widget->isMinimized())
        return WPS_MINIMIZED;
    if (widget->isMaximized())
        return WPS_MAXIMIZED;
    if (widget->isFullScreen())
        return WPS_FULL_SCREEN;
    return WPS_NORMAL;
}

// The reverse of stateOf() and its text; an unknown text counts as the normal state.
Qt::WindowState stateBitOf(const QString& stateText)
{
    if (stateText == WidgetPersistentStateToStr(WPS_MINIMIZED))
        return Qt::WindowMinimized;
    if (stateText == WidgetPersistentStateToStr(WPS_MAXIMIZED))
        return Qt::WindowMaximized;
    if (stateText == WidgetPersistentStateToStr(WPS_FULL_SCREEN))
        return Qt::WindowFullScreen;
    return Qt::WindowNoState;
}

// A fixed size policy keeps the widget's own size, whatever was stored.
QRect storedRectangle(const QWidget* widget, const QStringList& items)
{
    const QRect frame = widget->frameGeometry();
    const QSizePolicy policy = widget->sizePolicy();
    int width = widget->width();
    int height = widget->height();
    // Each number falls back by itself, so one unreadable item does not spoil the other three.
    if (policy.horizontalPolicy() != QSizePolicy::Fixed)
        width = readNumber(items[SI_WIDTH]).value_or(width);
    if (policy.verticalPolicy() != QSizePolicy::Fixed)
        height = readNumber(items[SI_HEIGHT]).value_or(height);
    return {readNumber(items[SI_LEFT]).value_or(frame.left()), readNumber(items[SI_TOP]).value_or(frame.top()), width,
            height};
}

} // namespace

QString WidgetPersistentStateToStr(WidgetPersistentState state)
{
    switch (state)
    {
    case WPS_NORMAL: return QString();
    case WPS_MINIMIZED: return QStringLiteral("min");
    case WPS_MAXIMIZED: return QStringLiteral("max");
    case WPS_FULL_SCREEN: return QStringLiteral("full");
    }
    ESL_ASSERT(!"Unknown WidgetPersistentState value in WidgetPersistentStateToStr()");
}

QString widgetStateText(const QWidget* widget, const QRect& rectangle)
{
    const QString geometry =
        QString::asprintf("%d,%d,%d,%d", rectangle.left(), rectangle.top(), rectangle.width(), rectangle.height());
    // The geometry already holds four items, which makes six in all: a maximised window gives
    // "+,max,10,20,300,200". A normal one has an empty second item that must survive splitting, or
    // the count check on restoring fails.
    return QStringLiteral("%1,%2,%3")
        .arg(widget->isHidden() ? kHidden : kShown, WidgetPersistentStateToStr(stateOf(widget)), geometry);
}

bool restoreWidgetState(QWidget* widget, const QString& text)
{
    const QStringList items = splitQuoted(text, kQuote, kDelimiter);
    if (items.size() != kStateItemCount)
        return false;
    const QRect geometry = adjustWidgetGeometry(widget, storedRectangle(widget, items));
    // Tested before the first change to the widget, so a refused text leaves it as it was.
    if (geometry.isEmpty())
        return false;
    // Cleared ahead of setGeometry() so that the rectangle becomes the normal geometry, to which
    // the window returns when it leaves the stored state.
    widget->setWindowState(widget->windowState() & ~kStateBits);
    widget->setGeometry(geometry);
    widget->setWindowState(widget->windowState() | stateBitOf(items[SI_STATE]));
    // Comes last so that the window appears with its place and state already set; any text but "-"
    // shows it.
    widget->setVisible(items[SI_VISIBILITY] != kHidden);
    return true;
}

QString headerOrderText(const QHeaderView* header)
{
    QList<int> sections;
    for (int position = 0; position < header->count(); ++position)
        sections.push_back(header->logicalIndex(position));
    return joinNumbers(sections);
}

QString headerSizesText(const QHeaderView* header)
{
    QList<int> sizes;
    for (int section = 0; section < header->count(); ++section)
        sizes.push_back(header->sectionSize(section));
    return joinNumbers(sizes);
}

QString splitterSizesText(const QSplitter* splitter)
{
    return joinNumbers(splitter->sizes());
}

void restoreHeaderOrder(QHeaderView* header, const QString& text)
{
    const QStringList items = splitQuoted(text, kQuote, kDelimiter);
    for (int position = 0; position < header->count() && position < items.size(); ++position)
    {
        // The current order is asked for anew at each step, since earlier moves shift the
        // sections. From 0,1,2 the text "2,0,1" moves section 2 to the front, giving 2,0,1, and
        // the next two steps find their sections in place.
        const int section = readSection(header, items[position]).value_or(header->logicalIndex(position));
        header->moveSection(header->visualIndex(section), position);
    }
}

void restoreHeaderSizes(QHeaderView* header, const QString& text)
{
    const QStringList items = splitQuoted(text, kQuote, kDelimiter);
    // Stops at the shorter of the two, so sections without an item keep their size and surplus
    // items are ignored.
    for (int section = 0; section < header->count() && section < items.size(); ++section)
        if (const std::optional<int> size = readSize(items[section]))
            header->resizeSection(section, *size);
}

void restoreSplitterSizes(QSplitter* splitter, const QString& text)
{
    QList<int> sizes;
    for (const QString& item : splitQuoted(text, kQuote, kDelimiter))
    {
        const std::optional<int> size = readSize(item);
        if (!size)
            return;
        sizes.push_back(*size);
    }
    splitter->setSizes(sizes);
}

void headerSortState(const QHeaderView* header, QString* sectionText, QString* orderText)
{
    if (sectionText == nullptr || orderText == nullptr)
        return;
    *sectionText = QString::number(header->sortIndicatorSection());
    *orderText = QString::number(header->sortIndicatorOrder() == Qt::AscendingOrder ? 1 : 0);
}

void restoreHeaderSort(QHeaderView* header, const QString& sectionText, const QString& orderText)
{
    if (header == nullptr)
        return;
    const std::optional<int> section = readNumber(sectionText);
    // Admits -1, which Qt uses for no sort section, and refuses anything past the last section, as
    // when the table now has fewer columns.
    if (!section || *section < kNoSortSection || *section >= header->count())
        return;
    // An unreadable order counts as 0, descending; any number but 0 means ascending.
    const bool ascending = readNumber(orderText).value_or(0) != 0;
    header->setSortIndicator(*section, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}
