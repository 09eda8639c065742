/*
 * Joins lists into one delimited text and splits them again. Joining goes through concatenate,
 * which codes each element and then quotes the result; splitting goes through delimit, which
 * decodes each item and passes it to an inserter. Both splitting paths rest on walkQuotedItems, to
 * which forEachDelimitedItem adds the rules for an empty text and the last item. A text reads back
 * correctly only with the quote, delimiter and separator it was written with.
 */
#include "support/text/delimited_text.h"

#include <utility>

#include "esl/esl_assert.h"

namespace {

// Blanks and control characters have codes up to this.
constexpr char16_t last_blank_code = 32;

bool needsQuotes(const QString& text, QChar quote, QChar delimiter)
{
    // Quoting an empty text keeps a list of one empty text apart from an empty list, since an
    // empty joined text splits into no items.
    if (text.isEmpty())
        return true;
    for (const QChar c : text)
    {
        if (c == quote || c == delimiter || c.unicode() <= last_blank_code)
            return true;
    }
    return false;
}

} // namespace

QString quoteIfNeeded(const QString& text, QChar quote, QChar delimiter)
{
    if (!needsQuotes(text, quote, delimiter))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too: a"b becomes "a""b".
    quoted.replace(quote, QString(2, quote));
    return quote + quoted + quote;
}

qsizetype walkQuotedItems(const QString& text, QChar quote, QChar delimiter, std::optional<QChar> terminator,
                          const std::function<void(const QString&)>& handleItem, QString& lastItem)
{
    QString item;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const QChar c = text[i];
        // The order of these tests matters. An opening quote is recognised first, also in the
        // middle of an item, so a doubled quote is looked for only inside quotes. Delimiter and
        // terminator are tested after the quoted case, which makes them plain characters there:
        // with a comma as delimiter, x"1,2"y is the single item x1,2y.
        if (c == quote && !quoted)
            quoted = true;
        else if (c == quote && i + 1 < text.size() && text[i + 1] == quote)
            item += text[i++];
        else if (c == quote)
            quoted = false;
        else if (quoted)
            item += c;
        else if (c == delimiter)
            handleItem(std::exchange(item, QString()));
        else if (terminator && c == *terminator)
        {
            // The item before the terminator is handed over even when empty, and lastItem is left
            // untouched.
            handleItem(item);
            return i;
        }
        else
            item += c;
    }
    lastItem = item;
    return -1;
}

void forEachDelimitedItem(const QString& text, QChar quote, QChar delimiter,
                          const std::function<void(const QString&)>& handleItem)
{
    if (text.isEmpty())
        return;
    QString lastItem;
    walkQuotedItems(text, quote, delimiter, std::nullopt, handleItem, lastItem);
    // With a comma as delimiter, "a," gives "a" and then an empty item.
    handleItem(lastItem);
}

QString joinQuoted(const QStringList& texts, QChar quote, QChar delimiter)
{
    return concatenate(texts.begin(), texts.end(), LazyCoder(), quote, delimiter);
}

QStringList splitQuoted(const QString& text, QChar quote, QChar delimiter)
{
    QStringList texts;
    delimit(pushBackInserter(texts), LazyDecoder(), text, quote, delimiter);
    return texts;
}

QString joinValuePairs(const StringValueList& pairs, QChar quote, QChar delimiter, QChar separator)
{
    // The coder runs before the quoting, so a pair is quoted as a whole: ("a b", 3) with the
    // separator = becomes "a b=3", quotes included.
    return concatenate(pairs.begin(), pairs.end(), StringValueCoder(separator), quote, delimiter);
}

StringValueList splitValuePairs(const QString& text, QChar quote, QChar delimiter, QChar separator)
{
    StringValueList pairs;
    delimit(pushBackInserter(pairs), StringValueDecoder(separator), text, quote, delimiter);
    return pairs;
}

QString joinStringPairs(const StringPairsList& pairs, QChar quote, QChar delimiter, QChar separator)
{
    const auto writeEntry = [separator](const auto& entry) { return entry.first + separator + entry.second; };
    return concatenate(pairs.begin(), pairs.end(), writeEntry, quote, delimiter);
}

void splitStringPairs(const QString& text, QChar quote, QChar delimiter, QChar separator, StringPairsList* res)
{
    ESL_ASSERT(res);
    // Without this, entries from an earlier text would remain beside the new ones.
    res->clear();
    delimit(insertInserter(*res), StringPairDecoder(separator), text, quote, delimiter);
}

StringPairsList splitStringPairs(const QString& text, QChar quote, QChar delimiter, QChar separator)
{
    StringPairsList pairs;
    splitStringPairs(text, quote, delimiter, separator, &pairs);
    return pairs;
}

std::unique_ptr<StringPairsList> newStringPairsList(const QString& text, QChar quote, QChar delimiter, QChar separator)
{
    auto pairs = std::make_unique<StringPairsList>();
    splitStringPairs(text, quote, delimiter, separator, pairs.get());
    return pairs;
}
