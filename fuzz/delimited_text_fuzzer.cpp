// Feeds arbitrary bytes, read as UTF-8 and as UTF-16, to the delimited-text
// readers. Every reader must end; splitting what a join wrote must give the
// split result back; takeQuotedItem must consume text on every call; and
// readDelimited must return a tail of its text that starts at a terminator.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include <QString>
#include <QStringList>

#include "support/text/delimited_text.h"
#include "support/text/delimited_text_reader.h"

namespace {

// The reading characters, picked by the input's first byte: common ones,
// blanks, characters beyond Latin-1, and a quote equal to the separator.
struct Characters
{
    char16_t quote;
    char16_t delimiter;
    char16_t separator;
    char16_t terminator;
};

constexpr Characters character_sets[] = {
    {u'\'', u',', u':', u';'}, {u'"', u' ', u'=', u'\n'},   {u'"', u';', u'"', u','},
    {0x00AB, 0x2028, 0xE9, 0}, {u'\'', u'\t', u',', u'\''},
};

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class CollectingReader : public DelimitedTextReader
{
public:
    explicit CollectingReader(const Characters& characters) : characters_(characters) {}
    QChar quote() const override { return characters_.quote; }
    QChar delimiter() const override { return characters_.delimiter; }
    QChar terminator() const override { return characters_.terminator; }
    void addItem(const QString& item) override { items_.append(item); }

private:
    Characters characters_;
    QStringList items_;
};

void splitAndJoinAgain(const QString& text, const Characters& c)
{
    const QStringList texts = splitQuoted(text, c.quote, c.delimiter);
    check(splitQuoted(joinQuoted(texts, c.quote, c.delimiter), c.quote, c.delimiter) == texts);

    const StringValueList values = splitValuePairs(text, c.quote, c.delimiter, c.separator);
    check(splitValuePairs(joinValuePairs(values, c.quote, c.delimiter, c.separator), c.quote, c.delimiter,
                          c.separator) == values);

    const StringPairsList pairs = splitStringPairs(text, c.quote, c.delimiter, c.separator);
    check(splitStringPairs(joinStringPairs(pairs, c.quote, c.delimiter, c.separator), c.quote, c.delimiter,
                           c.separator) == pairs);
}

void takeEveryItem(QString text, const Characters& c)
{
    while (!text.isEmpty())
    {
        const qsizetype before = text.size();
        takeQuotedItem(&text, c.quote, c.delimiter);
        check(text.size() < before);
    }
}

void readUpToTerminator(const QString& text, const Characters& c)
{
    CollectingReader reader(c);
    const QString rest = readDelimited(text, reader);
    check(rest.isEmpty() || (rest[0] == QChar(c.terminator) && text.endsWith(rest)));
}

void readAll(const QString& text, const Characters& c)
{
    splitAndJoinAgain(text, c);
    takeEveryItem(text, c);
    unquote(text, c.quote);
    readUpToTerminator(text, c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const Characters& characters = character_sets[data[0] % std::size(character_sets)];
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = static_cast<qsizetype>(size - 1);
    readAll(QString::fromUtf8(bytes, length), characters);
    std::u16string units(static_cast<size_t>(length / 2), u'\0');
    std::memcpy(units.data(), bytes, units.size() * sizeof(char16_t)); // the input need not be aligned
    // Taken as they are: lone surrogates and byte-order marks stay.
    readAll(QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size())), characters);
    return 0;
}
