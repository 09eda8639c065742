/*
 * Both inserters end in the same insert_or_assign, and lookups go through find, so asking for a
 * missing key adds nothing.
 */
#include "support/text/string_pairs_list.h"

std::pair<StringPairsList::const_iterator, bool> StringPairsList::insert_pair(const QString& key, const QString& value)
{
    const auto [entry, added] = entries_.insert_or_assign(key, value);
    // insert_or_assign reports true for a new key; the flag is inverted to mean "replaced".
    return {entry, !added};
}

std::pair<StringPairsList::const_iterator, bool> StringPairsList::insert_pair(const StringPair& entry)
{
    return insert_pair(entry.first, entry.second);
}

QString StringPairsList::value(const QString& key) const
{
    const auto found = entries_.find(key);
    return found == entries_.end() ? QString() : found->second;
}

bool StringPairsList::contains(const QString& key) const
{
    return entries_.find(key) != entries_.end();
}
