// The splitter's state line: "[120,H,0,300]" gives each widget's stored
// size, H for a hidden widget and 0 for a collapsed one.
#include <limits>

#include <QTextStream>

#include "toolkit/layouts/splitter_geometry.h"
#include "toolkit/layouts/y_splitter.h"
#include "toolkit/layouts/y_splitter_private.h"

namespace {

// Reads a line by position; past its end every character is NUL.
class LineReader
{
public:
    // Keeps a reference, so the string must outlive the reader.
    explicit LineReader(const QString& line) : _line(line) {}

    QChar peek() const { return _at < _line.size() ? _line[_at] : QChar(); }
    void skip() { ++_at; }
    void skipSpace()
    {
        while (peek().isSpace())
            skip();
    }
    // The decimal digits from here; none read as 0, and a number beyond the
    // int range as the largest widget size.
    int number()
    {
        qint64 value = 0;
        while (peek() >= QLatin1Char('0') && peek() <= QLatin1Char('9'))
        {
            // Past the int range, digits are still consumed but no longer added, so value cannot
            // overflow and reading resumes after the number. 3000000000 exceeds the range with its
            // last digit and gives 16777215.
            if (value <= std::numeric_limits<int>::max())
                value = value * 10 + peek().digitValue();
            skip();
        }
        return value > std::numeric_limits<int>::max() ? kMaximumWidgetSize : static_cast<int>(value);
    }

private:
    const QString& _line;
    qsizetype _at = 0;
};

} // namespace

void YSplitter::writeState(QTextStream& stream) const
{
    stream << '[';
    bool first = true;
    for (const auto& entry : d->list)
    {
        if (entry->isHandle)
            continue;
        if (!first)
            stream << ',';
        first = false;
        // Hidden is tested first, so a widget both hidden and collapsed is written as H.
        if (entry->widget->isHidden())
            stream << 'H';
        else if (isCollapsed(entry->widget))
            stream << 0;
        else
            stream << storedSize(entry.get());
    }
    stream << ']' << Qt::endl;
}

// Matches values to widgets by order alone. Reading stops at the closing bracket, at a missing
// comma or when the widgets run out, and widgets without a value are left as they are. A line
// without an opening bracket changes no entry but still leads to a relayout.
void YSplitter::readState(const QString& line)
{
    flushChildInserted();
    LineReader reader(line);
    reader.skipSpace();
    if (reader.peek() == QLatin1Char('['))
    {
        reader.skip();
        reader.skipSpace();
        size_t index = 0;
        while (reader.peek() != QLatin1Char(']'))
        {
            while (index < d->list.size() && d->list[index]->isHandle)
                ++index;
            if (index >= d->list.size())
                break;
            Entry* entry = d->list[index++].get();
            if (reader.peek().toUpper() == QLatin1Char('H'))
            {
                reader.skip();
                entry->widget->hide();
            }
            else
            {
                // Showing comes first because placeWidget applies the collapsed position just to
                // visible widgets. A missing number reads as 0, so "[,300]" collapses the first
                // widget and stores 300 for the second.
                entry->widget->show();
                entry->storedSize = reader.number();
                if (entry->storedSize == 0)
                    placeWidget(entry->widget, 0, 0, false);
            }
            reader.skipSpace();
            if (reader.peek() != QLatin1Char(','))
                break;
            reader.skip();
            reader.skipSpace();
        }
    }
    // Stored sizes act as weights or hints here, so the final sizes may differ from those in the
    // line.
    relayout();
}

QTextStream& operator<<(QTextStream& stream, const YSplitter& splitter)
{
    splitter.writeState(stream);
    return stream;
}

// Takes one whole line whatever it holds. As writeState ends its output with a line break, several
// splitters can follow one another in a stream.
QTextStream& operator>>(QTextStream& stream, YSplitter& splitter)
{
    splitter.readState(stream.readLine());
    return stream;
}
