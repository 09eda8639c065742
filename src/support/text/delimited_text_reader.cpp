/*
 * Takes delimited texts apart in two ways. takeQuotedItem cuts one item off the front of the
 * caller's text with its own state machine, while readDelimited runs walkQuotedItems over the
 * whole text and feeds a reader. The two treat quotes differently: here a quote opens quoting only
 * as an item's first character, there anywhere in it.
 */
#include "support/text/delimited_text_reader.h"

#include "support/text/delimited_text.h"

#include <utility>

#include "esl/esl_assert.h"

namespace {

enum class ItemState
{
    start,
    unquoted,
    quoted,
    quote_seen
};

} // namespace

QString takeQuotedItem(QString* text, QChar quote, QChar delimiter)
{
    ESL_ASSERT(text);
    QString item;
    ItemState state = ItemState::start;
    // Reading one past the last character plays the terminating zero: the
    // end of the text ends an item like a delimiter.
    for (qsizetype i = 0;; ++i)
    {
        const bool atEnd = i == text->size();
        const QChar c = atEnd ? QChar() : (*text)[i];
        if (state == ItemState::quote_seen)
        {
            if (!atEnd && c == quote)
            {
                item += c;
                state = ItemState::quoted;
                continue;
            }
            // The closing quote is dropped and the current character goes through the tests below,
            // so a delimiter here ends the item.
            state = ItemState::unquoted; // the character is read again there
        }
        if (state == ItemState::quoted)
        {
            // The quotes were never closed, so the partly built item is discarded and the
            // untouched text returned instead.
            if (atEnd)
                return std::exchange(*text, QString());
            if (c == quote)
                state = ItemState::quote_seen;
            else
                item += c;
            continue;
        }
        if (atEnd || c == delimiter)
        {
            // At the end there is no delimiter to remove. With a comma as delimiter, "a""b",c
            // returns a"b and leaves c.
            text->remove(0, atEnd ? i : i + 1);
            return item;
        }
        if (state == ItemState::start && c == quote)
            state = ItemState::quoted;
        else
        {
            item += c;
            state = ItemState::unquoted;
        }
    }
}

QString unquote(const QString& text, QChar quote)
{
    if (text.isEmpty() || text[0] != quote)
        return text;
    // A text of just one quote character has no separate last character and gives an empty string.
    QString inner = text.size() < 2 ? QString() : text.mid(1, text.size() - 2);
    return inner.replace(QString(2, quote), QString(quote));
}

QString readDelimited(const QString& text, DelimitedTextReader& reader)
{
    QString lastItem;
    const auto addItem = [&reader](const QString& item) { reader.addItem(item); };
    const qsizetype end =
        walkQuotedItems(text, reader.quote(), reader.delimiter(), reader.terminator(), addItem, lastItem);
    if (end >= 0)
        return text.mid(end);
    // Only the last item is dropped when empty; empty items between delimiters have already
    // reached the reader.
    if (!lastItem.isEmpty())
        reader.addItem(lastItem);
    return QString();
}
