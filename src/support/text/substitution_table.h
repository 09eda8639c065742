// A two-way text coder driven by a table of (plain, coded) pairs: encoding
// replaces every plain text by its coded text, decoding the reverse.
#pragma once

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>

class SubstitutionTable
{
public:
    using Entry = QPair<QString, QString>; // (plain, coded)

    // Where texts overlap, the earlier entry wins. Empty texts never match.
    explicit SubstitutionTable(const QList<Entry>& entries);

    QString encode(const QString& text) const;
    QString decode(const QString& text) const;

private:
    enum class Direction
    {
        encoding,
        decoding
    };

    QString substitute(const QString& text, const QRegularExpression& expression, Direction direction) const;
    QString replacementFor(const QString& match, Direction direction) const;

    QList<Entry> entries_;
    QRegularExpression plainExpression_;
    QRegularExpression codedExpression_;
};
