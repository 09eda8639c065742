/*
 * Converts pairs to item texts and back. Decoders cut at the first separator, so later ones belong
 * to the second part.
 */
#include "support/text/delimited_text_coders.h"

#include <QByteArray>

#include "support/app/own_exception.h"

QString StringValueCoder::operator()(const StringValuePair& element) const
{
    return element.first + separator_ + QString::number(element.second);
}

StringValuePair StringValueDecoder::operator()(const QString& item) const
{
    const qsizetype at = item.indexOf(separator_);
    bool isNumber = false;
    // A missing separator leaves isNumber false and so takes the same failure path as a bad
    // number. With = as separator, "a=b=3" fails as well, because "b=3" is no integer.
    const int number = at < 0 ? 0 : QStringView(item).sliced(at + 1).toInt(&isNumber, 10);
    if (!isNumber)
    {
        ESL_String message("StringValueDecoder: failure to decode string: ");
        const QByteArray bytes = item.toUtf8();
        message.append(bytes.constData(), static_cast<size_t>(bytes.size()));
        throw DecoderException(message);
    }
    return {item.left(at), number};
}

StringPair StringPairDecoder::operator()(const QString& item) const
{
    const qsizetype at = item.indexOf(separator_);
    if (at < 0)
        return {item, QString()};
    return {item.left(at), item.mid(at + 1)};
}
