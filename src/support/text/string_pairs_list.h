// A sorted map from text keys to text values: the form in which key=value
// lists are read from and written to one delimited text.
#pragma once

#include <map>
#include <utility>

#include <QPair>
#include <QString>

using StringPair = QPair<QString, QString>;

class StringPairsList
{
public:
    using Map = std::map<QString, QString>;
    using const_iterator = Map::const_iterator;

    // Sets the key's value, adding the key when it is new. Returns the entry
    // and whether the key was already there (true: an old value was replaced).
    std::pair<const_iterator, bool> insert_pair(const QString& key, const QString& value);
    // The same for a (key, value) pair, for inserters.
    std::pair<const_iterator, bool> insert_pair(const StringPair& entry);
    // The key's value, or an empty text.
    QString value(const QString& key) const;
    bool contains(const QString& key) const;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    qsizetype size() const { return static_cast<qsizetype>(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    bool operator==(const StringPairsList& other) const = default;

private:
    Map entries_;
};
