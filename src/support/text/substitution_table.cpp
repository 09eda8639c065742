/*
 * Replaces table texts in a single pass over the input. The constructor builds one expression per
 * direction; encode and decode only choose the expression and the direction, and substitute copies
 * the text between matches and asks replacementFor for the rest. Replacements are not scanned
 * again, so the output of one entry is never changed by another.
 */
#include "support/text/substitution_table.h"

#include <QStringList>

namespace {

// The alternation of the texts, each taken literally, in table order. Empty
// texts are left out: they would match everywhere without consuming text.
// With none left the expression is empty and is never used.
QString alternationOf(const QStringList& texts)
{
    // An alternation takes the first alternative that fits, not the longest: with "a" listed
    // before "ab", the text "ab" matches as "a". Reordering the entries therefore changes results.
    QStringList escaped;
    for (const QString& text : texts)
    {
        if (!text.isEmpty())
            escaped.append(QRegularExpression::escape(text));
    }
    return escaped.join(u'|');
}

} // namespace

SubstitutionTable::SubstitutionTable(const QList<Entry>& entries) : entries_(entries)
{
    QStringList plain;
    QStringList coded;
    for (const Entry& entry : entries_)
    {
        plain.append(entry.first);
        coded.append(entry.second);
    }
    plainExpression_.setPattern(alternationOf(plain));
    codedExpression_.setPattern(alternationOf(coded));
}

QString SubstitutionTable::encode(const QString& text) const
{
    return substitute(text, plainExpression_, Direction::encoding);
}

QString SubstitutionTable::decode(const QString& text) const
{
    return substitute(text, codedExpression_, Direction::decoding);
}

QString SubstitutionTable::substitute(const QString& text, const QRegularExpression& expression,
                                      Direction direction) const
{
    // An empty pattern would match at every position, so the text goes back unchanged.
    if (expression.pattern().isEmpty())
        return text;
    QString result;
    qsizetype position = 0;
    QRegularExpressionMatchIterator matches = expression.globalMatch(text);
    while (matches.hasNext())
    {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).sliced(position, match.capturedStart() - position);
        result += replacementFor(match.captured(), direction);
        position = match.capturedEnd();
    }
    // The rest after the last match, or the whole text when there was none.
    result += QStringView(text).sliced(position);
    return result;
}

QString SubstitutionTable::replacementFor(const QString& match, Direction direction) const
{
    for (const Entry& entry : entries_)
    {
        const bool encoding = direction == Direction::encoding;
        // With duplicate texts the first entry in the table decides.
        if ((encoding ? entry.first : entry.second) == match)
            return encoding ? entry.second : entry.first;
    }
    return QString();
}
