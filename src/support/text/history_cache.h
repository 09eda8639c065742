// The texts last used in a field, most recent first, up to a maximum count;
// the least recently used fall out when a new one comes in.
#pragma once

#include <QString>
#include <QStringList>

class HistoryCache
{
public:
    static constexpr int kDefaultMaxCount = 100;

    // When caseSensitive is false, texts that differ only in letter case are
    // the same entry (the first spelling is kept).
    explicit HistoryCache(int maxCount = kDefaultMaxCount, bool caseSensitive = true);
    // A copy is case-sensitive whatever the original is.
    HistoryCache(const HistoryCache& other);
    // Takes the other's maximum count and texts, not its case sensitivity.
    HistoryCache& operator=(const HistoryCache& other);
    bool operator==(const HistoryCache& other) const;

    // Adds the text as the most recent, or makes it the most recent when it
    // is already present; returns false only when the maximum count is 0 or
    // less, so nothing can be kept.
    bool insert(const QString& text);
    bool remove(const QString& text);
    void clear();

    // Most recent first.
    QStringList keys() const { return keys_; }
    // A null string when the cache is empty.
    QString mostRecent() const;
    // Empties the cache and inserts the list from its last text to its
    // first, so the first ends up the most recent.
    void setKeys(const QStringList& keys);

    int count() const { return static_cast<int>(keys_.size()); }
    bool isEmpty() const { return keys_.isEmpty(); }
    void setMaxCost(int maxCount);
    int maxCount() const { return maxCount_; }

private:
    qsizetype indexOf(const QString& text) const;
    void dropLeastRecentBeyondMax();

    int maxCount_;
    bool caseSensitive_;
    QStringList keys_;
};
