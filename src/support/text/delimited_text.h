// Lists joined into one delimited text and split again: items that need it
// are enclosed in quote characters with inner quotes doubled. Coders and
// decoders (support/delimited_text_coders.h) convert the elements.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "support/text/delimited_text_coders.h"
#include "support/text/string_pairs_list.h"

// A target container and the member function that adds one element to it.
template <class Container, class Element, class Result = void>
class Inserter
{
public:
    using AddFunction = Result (Container::*)(const Element&);

    Inserter(Container& target, AddFunction add) : target_(&target), add_(add) {}
    void operator()(const Element& element) const { (target_->*add_)(element); }

private:
    Container* target_;
    AddFunction add_;
};

// Appends to a list (of texts, or of (text, number) pairs).
template <class Element>
Inserter<QList<Element>, Element> pushBackInserter(QList<Element>& target)
{
    return {target, static_cast<void (QList<Element>::*)(const Element&)>(&QList<Element>::push_back)};
}

// Sets keys of a map, the last value of a key winning.
inline Inserter<StringPairsList, StringPair, std::pair<StringPairsList::const_iterator, bool>>
insertInserter(StringPairsList& target)
{
    using Add = std::pair<StringPairsList::const_iterator, bool> (StringPairsList::*)(const StringPair&);
    return {target, static_cast<Add>(&StringPairsList::insert_pair)};
}

// The text with every quote doubled, enclosed in quotes when it is empty or
// holds a quote, the delimiter, a blank or a control character.
QString quoteIfNeeded(const QString& text, QChar quote, QChar delimiter);

// The coded elements of [first, end), each quoted as needed, between
// delimiters; empty for an empty range.
template <class Iterator, class Coder>
QString concatenate(Iterator first, Iterator end, Coder coder, QChar quote, QChar delimiter)
{
    QString text;
    for (Iterator element = first; element != end; ++element)
    {
        if (element != first)
            text += delimiter;
        text += quoteIfNeeded(coder(*element), quote, delimiter);
    }
    return text;
}

// Walks the text item by item: a quote outside quotes starts quoting, a
// doubled quote inside stands for one, a single one ends quoting; outside
// quotes the delimiter ends an item, which goes to handleItem. A terminator
// outside quotes hands over the item before it and ends the walk: its
// position is returned. Otherwise the walk returns -1 and leaves the last item
// in lastItem for the caller, who decides whether an empty one counts.
qsizetype walkQuotedItems(const QString& text, QChar quote, QChar delimiter, std::optional<QChar> terminator,
                          const std::function<void(const QString&)>& handleItem, QString& lastItem);

// Hands each item of the text, unquoted, to handleItem: none for an empty
// text, and a last item also when it is empty.
void forEachDelimitedItem(const QString& text, QChar quote, QChar delimiter,
                          const std::function<void(const QString&)>& handleItem);

// Splits the text and hands each decoded item to the inserter. An item the
// decoder refuses is dropped; the rest are still read.
template <class InserterType, class Decoder>
void delimit(InserterType inserter, Decoder decoder, const QString& text, QChar quote, QChar delimiter)
{
    forEachDelimitedItem(text, quote, delimiter, [&](const QString& item) {
        std::optional<decltype(decoder(item))> element;
        try
        {
            element.emplace(decoder(item));
        }
        catch (const DecoderException&)
        {
            return;
        }
        inserter(*element);
    });
}

QString joinQuoted(const QStringList& texts, QChar quote, QChar delimiter);
QStringList splitQuoted(const QString& text, QChar quote, QChar delimiter);

// Each pair as text, separator, number; items whose number does not read are
// dropped when splitting.
QString joinValuePairs(const StringValueList& pairs, QChar quote, QChar delimiter, QChar separator);
StringValueList splitValuePairs(const QString& text, QChar quote, QChar delimiter, QChar separator);

// Each entry as key, separator, value.
QString joinStringPairs(const StringPairsList& pairs, QChar quote, QChar delimiter, QChar separator);
// Empties the target, then fills it from the text; a repeated key keeps its
// last value. The target must not be null.
void splitStringPairs(const QString& text, QChar quote, QChar delimiter, QChar separator, StringPairsList* res);
// The same into a new list.
StringPairsList splitStringPairs(const QString& text, QChar quote, QChar delimiter, QChar separator);
std::unique_ptr<StringPairsList> newStringPairsList(const QString& text, QChar quote, QChar delimiter, QChar separator);
