// A small sorted map of (key, value) pairs kept in a vector: filled in any
// order, sorted once with a stable merge sort, then searched.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class Key, class Value>
class Mapper
{
public:
    using Pair = std::pair<Key, Value>;
    using Pairs = std::vector<Pair>;
    using Iterator = typename Pairs::iterator;

    // Keys compared as numbers: the pairs are sorted by the key's address.
    struct Comparator
    {
        bool operator()(const Key& left, const Key& right) const
        {
            return reinterpret_cast<std::uintptr_t>(left) < reinterpret_cast<std::uintptr_t>(right);
        }
    };

    Pairs& pairs() { return pairs_; }
    const Pairs& pairs() const { return pairs_; }

    void add(Key key, Value value) { pairs_.emplace_back(key, value); }
    void sort() { mergeSort(pairs_.begin(), pairs_.end(), Comparator()); }
    // The value of the first pair with the key in sorted order, or the given
    // default when there is none.
    Value find(Key key, Value missing) const
    {
        const auto found = binarySearch(pairs_.begin(), pairs_.end(), key, Comparator());
        return found == pairs_.end() ? missing : found->second;
    }

    // Merges the runs [first1, last1) and [first2, last2) into output; takes
    // from the second run only when it is strictly less, which keeps the
    // sort stable.
    template <class In, class Out, class Compare>
    static Out merge(In first1, In last1, In first2, In last2, Out output, Compare less)
    {
        while (first1 != last1 && first2 != last2)
        {
            if (less(first2->first, first1->first))
                *output++ = *first2++;
            else
                *output++ = *first1++;
        }
        output = std::copy(first1, last1, output);
        return std::copy(first2, last2, output);
    }

    // Merges neighbouring runs of the width from [first, last) into output;
    // a rest no longer than one run is copied unchanged.
    template <class In, class Out, class Compare>
    static void mergeHelper(In first, In last, std::ptrdiff_t width, Out output, Compare less)
    {
        while (last - first > width)
        {
            const In middle = first + width;
            const In end = last - middle > width ? middle + width : last;
            output = merge(first, middle, middle, end, output, less);
            first = end;
        }
        std::copy(first, last, output);
    }

    // Bottom-up merge sort, alternating between the range and a scratch copy.
    template <class Compare>
    static void mergeSort(Iterator first, Iterator last, Compare less)
    {
        const std::ptrdiff_t count = last - first;
        if (count < 2)
            return;
        Pairs scratch(first, last);
        bool inScratch = false;
        for (std::ptrdiff_t width = 1; width < count; width *= 2)
        {
            if (inScratch)
                mergeHelper(scratch.begin(), scratch.end(), width, first, less);
            else
                mergeHelper(first, last, width, scratch.begin(), less);
            inScratch = !inScratch;
        }
        if (inScratch)
            std::copy(scratch.begin(), scratch.end(), first);
    }

    // The lowest position in the sorted range whose key equals the key, or
    // last when there is none.
    template <class It, class Compare>
    static It binarySearch(It first, It last, const Key& key, Compare less)
    {
        It low = first;
        std::ptrdiff_t count = last - first;
        while (count > 0)
        {
            const std::ptrdiff_t half = count / 2;
            const It middle = low + half;
            if (less(middle->first, key))
            {
                low = middle + 1;
                count -= half + 1;
            }
            else
            {
                count = half;
            }
        }
        return (low != last && !less(key, low->first)) ? low : last;
    }

private:
    Pairs pairs_;
};
