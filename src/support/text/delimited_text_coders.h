// Coders turn a list element into the text of one item of a delimited text;
// decoders turn an item back. A decoder throws DecoderException for an item
// it cannot read.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "esl/esl_exception.h"
#include "support/app/own_exception.h"
#include "support/text/string_pairs_list.h"

struct TextDecoders;
// What a decoder throws for an item it cannot read; splitting drops that item.
using DecoderException = OwnException<TextDecoders, ESL_Exception>;

// A (text, number) element, written as the text, a separator and the number.
using StringValuePair = QPair<QString, int>;
using StringValueList = QList<StringValuePair>;

struct LazyCoder
{
    QString operator()(const QString& text) const { return text; }
};

class StringValueCoder
{
public:
    explicit StringValueCoder(QChar separator) : separator_(separator) {}
    QString operator()(const StringValuePair& element) const;

private:
    QChar separator_;
};

struct LazyDecoder
{
    QString operator()(const QString& item) const { return item; }
};

// Splits at the first separator and reads the rest as a decimal integer.
class StringValueDecoder
{
public:
    explicit StringValueDecoder(QChar separator) : separator_(separator) {}
    StringValuePair operator()(const QString& item) const;

private:
    QChar separator_;
};

// Splits at the first separator into key and value; without one, the item is
// the key and the value is empty. Never throws.
class StringPairDecoder
{
public:
    explicit StringPairDecoder(QChar separator) : separator_(separator) {}
    StringPair operator()(const QString& item) const;

private:
    QChar separator_;
};
