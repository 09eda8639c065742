/*
 * Shares a length out among a run of items and writes sizes and positions back into the list. The
 * items are totalled first, which also clears done flags left from an earlier run. Comparing the
 * space with the totals then picks one of three ways to share, which set sizes and mark settled
 * items as done. A last pass turns the sizes into positions.
 */
#include "toolkit/layouts/chain_solver.h"

#include <algorithm>
#include <span>
#include <vector>

#include <QtGlobal>

#include "esl/esl_assert.h"

namespace {

using Items = std::span<YLayoutStruct>;

// Shares are worked out in 64-bit fixed point scaled by 256; each rounding
// error is carried on to the next item so that the sizes add up exactly.
constexpr qint64 FIXED_ONE = 256;
constexpr qint64 FIXED_HALF = 128;

qint64 toFixed(qint64 value)
{
    return value * FIXED_ONE;
}

// Halves round up from 0 on: 384 (1.5) gives 2. A negative value is cut toward zero, so a carry of
// -86 gives 0 and waits for the next share.
int roundFixed(qint64 value)
{
    return static_cast<int>(value / FIXED_ONE + (value % FIXED_ONE >= FIXED_HALF ? 1 : 0));
}

struct ChainTotals
{
    qint64 hint = 0;
    qint64 minimum = 0;
    qint64 stretch = 0;
    qint64 spacing = 0;
    int spacerCount = 0;
    bool wantsToGrow = false;
    // Empty items take part in the sharing only while this holds or if they can grow themselves.
    bool allEmptyWithoutStretch = true;
};

ChainTotals totalsOf(Items items, int spacer)
{
    ChainTotals totals;
    const YLayoutStruct* previousNonEmpty = nullptr;
    for (YLayoutStruct& item : items)
    {
        item.done = false;
        totals.hint += item.smartSizeHint();
        totals.minimum += item.minimumSize;
        totals.stretch += item.stretch;
        if (!item.empty)
        {
            // Spacing counts only between items that are not empty, and the earlier one supplies
            // it: three such items give two spacers.
            if (previousNonEmpty)
            {
                totals.spacing += previousNonEmpty->effectiveSpacer(spacer);
                ++totals.spacerCount;
            }
            previousNonEmpty = &item;
        }
        totals.wantsToGrow = totals.wantsToGrow || item.expansive || item.stretch > 0;
        totals.allEmptyWithoutStretch =
            totals.allEmptyWithoutStretch && item.empty && !item.expansive && item.stretch <= 0;
    }
    return totals;
}

// Less room than the minimums: the biggest minimums are cut first, all to
// nearly the same cap, the remainder spread one pixel at a time.
void shareBelowMinimums(Items items, int space, int& spacer, ChainTotals& totals)
{
    // A common spacer shrinks with the space: minimums of 100, two spacers of 10 and a space of 60
    // give 10 * 60 / 120 = 5. The caller's spacer is changed too, because placing must use the
    // same value.
    if (spacer >= 0)
    {
        const qint64 wanted = totals.minimum + totals.spacing;
        spacer = wanted > 0 ? static_cast<int>(spacer * qint64(space) / wanted) : 0;
        totals.spacing = qint64(spacer) * totals.spacerCount;
    }
    std::vector<int> minimums;
    minimums.reserve(items.size());
    for (const YLayoutStruct& item : items)
        minimums.push_back(item.minimumSize);
    std::sort(minimums.begin(), minimums.end());

    const qint64 count = static_cast<qint64>(items.size());
    const qint64 spaceLeft = space - totals.spacing;
    // Starting at -1 keeps cutItems at least 1 when there are no items or no space is left. The
    // cap is then 0 or less, and placing raises the sizes to 0.
    qint64 index = -1;
    qint64 value = 0;
    qint64 used = 0;
    if (count > 0 && spaceLeft > 0)
    {
        qint64 sum = 0;
        // Finds the smallest minimum to be cut. With minimums 10, 50 and 80 and 100 left, a cap of
        // 10 uses 30, too little; 50 uses 10 + 2 * 50 = 110, so the two bigger items lose 5 each
        // and the cap is 45.
        for (index = 0; index < count; ++index)
        {
            value = minimums[static_cast<size_t>(index)];
            used = sum + value * (count - index);
            if (used >= spaceLeft || index == count - 1)
                break;
            sum += value;
        }
    }
    const qint64 cutItems = count - index;
    const qint64 deficit = used - spaceLeft;
    const qint64 perItem = deficit / cutItems;
    const qint64 remainder = deficit % cutItems;
    const qint64 cap = value - perItem;
    qint64 accumulated = 0;
    for (YLayoutStruct& item : items)
    {
        qint64 itemCap = cap;
        accumulated += remainder;
        if (accumulated >= cutItems)
        {
            --itemCap;
            accumulated -= cutItems;
        }
        item.size = static_cast<int>(std::min<qint64>(item.minimumSize, itemCap));
        item.done = true;
    }
}

// Less room than the hints: the overdraft is taken from the items in even
// parts, never below an item's minimum.
void shareBelowHints(Items items, qint64 spaceLeft, const ChainTotals& totals)
{
    qint64 overdraft = totals.hint - spaceLeft;
    for (YLayoutStruct& item : items)
    {
        // Such an item has nothing to give, so it is settled before the overdraft is divided.
        if (item.minimumSize >= item.smartSizeHint())
        {
            item.size = item.smartSizeHint();
            item.done = true;
        }
    }
    bool finished = false;
    while (!finished)
    {
        finished = true;
        const qint64 open =
            std::count_if(items.begin(), items.end(), [](const YLayoutStruct& item) { return !item.done; });
        if (open == 0)
            break;
        const qint64 part = toFixed(overdraft) / open;
        qint64 running = 0;
        for (YLayoutStruct& item : items)
        {
            if (item.done)
                continue;
            running += part;
            const int cut = roundFixed(running);
            item.size = item.smartSizeHint() - cut;
            running -= toFixed(cut);
            // The others must now cover what this item cannot give, so the pass restarts with one
            // item fewer. Hints of 100 and 100, minimums of 90 and 0 and a space of 140 first cut
            // 30 each; then the first stays at 90 and the second gives 50.
            if (item.size < item.minimumSize)
            {
                item.size = item.minimumSize;
                item.done = true;
                overdraft -= item.smartSizeHint() - item.minimumSize;
                finished = false;
                break;
            }
        }
    }
}

// What is still to be shared among the items not yet done; settling an item through fix keeps
// these numbers in step with its flag.
struct OpenShare
{
    qint64 spaceLeft;
    qint64 stretch;
    qint64 open;

    void fix(YLayoutStruct& item, int size)
    {
        item.size = size;
        item.done = true;
        spaceLeft -= size;
        stretch -= item.stretch;
        --open;
    }
};

bool keepsItsHint(const YLayoutStruct& item, const ChainTotals& totals)
{
    const bool unstretched = !item.expansive && item.stretch == 0;
    return item.maximumSize <= item.smartSizeHint() || (totals.wantsToGrow && unstretched) ||
           (!totals.allEmptyWithoutStretch && item.empty && !item.expansive && item.stretch <= 0);
}

// Enough room: the open items share it by stretch (evenly without one); an
// item given less than its hint or more than its maximum is fixed there and
// the rest is shared again. Returns the space nobody took.
qint64 shareEnoughSpace(Items items, qint64 spaceLeft, const ChainTotals& totals)
{
    OpenShare share{spaceLeft, totals.stretch, static_cast<qint64>(items.size())};
    for (YLayoutStruct& item : items)
    {
        if (keepsItsHint(item, totals))
            share.fix(item, item.smartSizeHint());
    }
    while (share.open > 0)
    {
        qint64 surplus = 0;
        qint64 deficit = 0;
        const qint64 fixedSpace = toFixed(share.spaceLeft);
        qint64 running = 0;
        for (YLayoutStruct& item : items)
        {
            if (item.done)
                continue;
            // The carry makes 100 shared by three open items without stretch come out as 33, 34
            // and 33.
            running += share.stretch <= 0 ? fixedSpace / share.open : fixedSpace * item.stretch / share.stretch;
            const int size = roundFixed(running);
            item.size = size;
            running -= toFixed(size);
            if (size < item.smartSizeHint())
                deficit += item.smartSizeHint() - size;
            else if (size > item.maximumSize)
                surplus += size - item.maximumSize;
        }
        // Only the larger error is settled, since that changes the room for the others. Two items
        // with hints of 10 and maximums of 30 and 1000 first get 50 each from 100; the first is
        // fixed at 30 and the second gets 70 in the next round.
        if (deficit > 0 && surplus <= deficit)
        {
            for (YLayoutStruct& item : items)
            {
                if (!item.done && item.size < item.smartSizeHint())
                    share.fix(item, item.smartSizeHint());
            }
        }
        if (surplus > 0 && surplus >= deficit)
        {
            for (YLayoutStruct& item : items)
            {
                if (!item.done && item.size > item.maximumSize)
                    share.fix(item, item.maximumSize);
            }
        }
        // Equal errors cancel out and were both settled above, so the other shares still fit.
        // Otherwise at least one item was fixed, which lets the loop end.
        if (surplus == deficit)
            break;
    }
    return share.open == 0 ? share.spaceLeft : 0;
}

// Space nobody took goes evenly before, between and after the items.
void placeItems(Items items, int pos, qint64 extraSpace, int spacerCount, int spacer)
{
    // Two items that are not empty have one spacer and two outer edges, so 40 left over gives 40 /
    // 3 = 13 per gap; the remainder stays at the end.
    const qint64 extra = extraSpace / (spacerCount + 2);
    qint64 p = pos + extra;
    for (YLayoutStruct& item : items)
    {
        item.size = std::max(item.size, 0);
        item.pos = static_cast<int>(p);
        p += item.size;
        if (!item.empty)
            p += item.effectiveSpacer(spacer) + extra;
    }
}

} // namespace

void solveChain(QList<YLayoutStruct>& chain, int start, int count, int pos, int space, int spacer)
{
    ESL_ASSERT(start >= 0 && count >= 0 && start + count <= chain.size());
    Items items(chain.data() + start, static_cast<size_t>(count));
    ChainTotals totals = totalsOf(items, spacer);
    qint64 extraSpace = 0;
    // A space exactly equal to a total goes to the roomier branch.
    if (space < totals.minimum + totals.spacing)
    {
        shareBelowMinimums(items, space, spacer, totals);
    }
    else if (space < totals.hint + totals.spacing)
    {
        shareBelowHints(items, space - totals.spacing, totals);
    }
    else
    {
        extraSpace = shareEnoughSpace(items, space - totals.spacing, totals);
    }
    placeItems(items, pos, extraSpace, totals.spacerCount, spacer);
}
