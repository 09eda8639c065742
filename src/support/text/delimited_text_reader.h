// Readers that take a delimited text apart one item at a time: for texts
// whose items are handled as they come, or that end in a terminator followed
// by other data.
#pragma once

#include <QChar>
#include <QString>

// The characters a delimited text is read with, and the receiver of its items.
class DelimitedTextReader
{
public:
    virtual ~DelimitedTextReader() = default;
    virtual QChar quote() const = 0;
    virtual QChar delimiter() const = 0;
    virtual QChar terminator() const = 0;
    virtual void addItem(const QString& item) = 0;
};

// Removes the first item, with its delimiter, from the text and returns it,
// unquoted. A text that ends inside quotes is returned whole, quotes
// included, and the text becomes empty. The text must not be null.
QString takeQuotedItem(QString* text, QChar quote, QChar delimiter);

// A text that begins with the quote character without its first and last
// characters, doubled quotes made single; any other text unchanged.
QString unquote(const QString& text, QChar quote);

// Hands the text's items to the reader up to the first terminator outside
// quotes, and returns the rest of the text from that terminator on; empty
// when there is none. An empty last item is not handed over.
QString readDelimited(const QString& text, DelimitedTextReader& reader);
