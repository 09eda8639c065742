/*
 * Turns a program path into a desktop entry's Exec value and back. Writing works in layers:
 * quoting, then doubled percent signs, then the file's string escapes. Reading removes them in the
 * opposite order, because the quoting and the string escapes both use the backslash and would be
 * confused otherwise.
 */
#include "platform/desktop_exec.h"

#include <QStringList>

namespace {

const QChar kQuote = QLatin1Char('"');
const QChar kBackslash = QLatin1Char('\\');
const QChar kBlank = QLatin1Char(' ');

bool isReservedChar(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

bool needsQuotes(const QString& argument)
{
    // Written bare, an empty argument would vanish from the line, so it becomes a pair of quotes.
    if (argument.isEmpty())
        return true;
    for (const QChar c : argument)
        if (isReservedChar(c))
            return true;
    return false;
}

// Inside quotes only these four take a backslash.
bool isEscapedInQuotes(QChar c)
{
    return c == kQuote || c == QLatin1Char('`') || c == QLatin1Char('$') || c == kBackslash;
}

QString quoteArgument(const QString& argument)
{
    if (!needsQuotes(argument))
        return argument;
    QString quoted(kQuote);
    for (const QChar c : argument)
    {
        if (isEscapedInQuotes(c))
            quoted += kBackslash;
        quoted += c;
    }
    quoted += kQuote;
    return quoted;
}

// The string escapes (\s \n \t \r \\) are undone before the Exec quoting.
QString unescapeString(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i)
    {
        // A backslash that ends the value has nothing to escape and is kept.
        if (value[i] != kBackslash || i + 1 == value.size())
        {
            text += value[i];
            continue;
        }
        // Stepping past the second character keeps it from starting an escape of its own: \\s
        // gives \s, not a blank. An unknown pair such as \$ stays whole for the Exec quoting to
        // undo.
        const QChar next = value[++i];
        if (next == QLatin1Char('s'))
            text += kBlank;
        else if (next == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            text += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            text += QLatin1Char('\r');
        else if (next == kBackslash)
            text += kBackslash;
        else
            text += kBackslash + QString(next);
    }
    return text;
}

// Reads one argument starting at *pos; false when a quote is left open.
bool readArgument(const QString& line, qsizetype* pos, QString* argument)
{
    qsizetype i = *pos;
    // *pos must lie inside the line. Without an opening quote the argument runs to the next blank,
    // and backslashes in it are taken as they stand.
    if (line[i] != kQuote)
    {
        while (i < line.size() && line[i] != kBlank)
            *argument += line[i++];
        *pos = i;
        return true;
    }
    for (++i; i < line.size(); ++i)
    {
        if (line[i] == kQuote)
        {
            *pos = i + 1;
            return true;
        }
        // A backslash hands over the next character whatever it is, so an escaped quote does not
        // end the argument.
        if (line[i] == kBackslash && i + 1 < line.size())
            ++i;
        *argument += line[i];
    }
    return false;
}

// "%%" is a percent sign; any other "%" starts a field code, which has no
// place in the program's path.
QString undoPercentEscapes(const QString& argument)
{
    QString text;
    for (qsizetype i = 0; i < argument.size(); ++i)
    {
        // The ++i moves to the second percent sign, so one of the two is kept: 50%% gives 50%. A
        // code such as %f, or a percent sign at the end, makes the whole result empty.
        if (argument[i] == QLatin1Char('%') && (i + 1 == argument.size() || argument[++i] != QLatin1Char('%')))
            return QString();
        text += argument[i];
    }
    return text;
}

} // namespace

QString desktopStringValue(const QString& text)
{
    QString value;
    for (const QChar c : text)
    {
        if (c == kBackslash)
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QString desktopExecValue(const QString& program)
{
    // The path /opt/a $b is quoted as "/opt/a \$b" and stands in the file as "/opt/a \\$b", since
    // the last step doubles the quoting's own backslash.
    QString argument = quoteArgument(program);
    argument.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return desktopStringValue(argument);
}

QString desktopExecProgram(const QString& value)
{
    const QString line = unescapeString(value);
    qsizetype pos = 0;
    while (pos < line.size() && line[pos] == kBlank)
        ++pos;
    if (pos == line.size())
        return QString();
    QString program;
    if (!readArgument(line, &pos, &program))
        return QString();
    return undoPercentEscapes(program);
}
