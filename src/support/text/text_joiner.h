// Builds a text from pieces with a separator between them, skipping empty
// pieces, for texts made of optional parts.
#pragma once

#include <QString>

class TextJoiner
{
public:
    explicit TextJoiner(const QString& separator) : separator_(separator) {}

    // Appends a non-empty piece, after the separator unless it is the first.
    void add(const QString& piece);
    const QString& text() const { return text_; }

private:
    QString separator_;
    QString text_;
};
