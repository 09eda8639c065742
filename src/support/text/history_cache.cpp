/*
 * Keeps recent texts in a list whose order is the order of use, newest at the front. insert is the
 * one way in: setKeys, and through it copying and assignment, rely on it for duplicates and the
 * maximum count. Lookups scan the list and follow the case setting.
 */
#include "support/text/history_cache.h"

#include <algorithm>

HistoryCache::HistoryCache(int maxCount, bool caseSensitive) : maxCount_(maxCount), caseSensitive_(caseSensitive) {}

// The default constructor runs first and makes the copy case-sensitive; the assignment leaves that
// setting alone.
HistoryCache::HistoryCache(const HistoryCache& other) : HistoryCache()
{
    *this = other;
}

HistoryCache& HistoryCache::operator=(const HistoryCache& other)
{
    if (this == &other)
        return *this;
    // The maximum must be taken over before the texts, because insert trims to it.
    maxCount_ = other.maxCount_;
    setKeys(other.keys());
    return *this;
}

bool HistoryCache::operator==(const HistoryCache& other) const
{
    // Only the texts and their order are compared, not the maximum count or the case setting.
    return this == &other || keys_ == other.keys_;
}

bool HistoryCache::insert(const QString& text)
{
    if (maxCount_ <= 0)
        return false;
    const qsizetype index = indexOf(text);
    if (index >= 0)
    {
        // Moving the stored key rather than adding the new text is what keeps the first spelling.
        keys_.move(index, 0);
        return true;
    }
    keys_.prepend(text);
    dropLeastRecentBeyondMax();
    return true;
}

bool HistoryCache::remove(const QString& text)
{
    const qsizetype index = indexOf(text);
    if (index < 0)
        return false;
    keys_.removeAt(index);
    return true;
}

void HistoryCache::clear()
{
    keys_.clear();
}

QString HistoryCache::mostRecent() const
{
    return keys_.isEmpty() ? QString() : keys_.first();
}

void HistoryCache::setKeys(const QStringList& keys)
{
    clear();
    // With a maximum of 2, the list x, y, z is inserted as z, y, x; z falls out and x, y remain.
    std::for_each(keys.crbegin(), keys.crend(), [this](const QString& text) { insert(text); });
}

void HistoryCache::setMaxCost(int maxCount)
{
    maxCount_ = maxCount;
    dropLeastRecentBeyondMax();
}

qsizetype HistoryCache::indexOf(const QString& text) const
{
    const Qt::CaseSensitivity sensitivity = caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const auto found = std::find_if(keys_.cbegin(), keys_.cend(),
                                    [&](const QString& key) { return key.compare(text, sensitivity) == 0; });
    return found == keys_.cend() ? -1 : found - keys_.cbegin();
}

void HistoryCache::dropLeastRecentBeyondMax()
{
    // A negative maximum counts as 0, as a list cannot have a negative size.
    const qsizetype keep = std::max(maxCount_, 0);
    if (keys_.size() > keep)
        keys_.resize(keep);
}
