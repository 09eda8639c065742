/*
 * Checks how solveChain() shares a length among a row of items. Each table case lists wishes,
 * which itemFor() turns into layout structs; the solver writes size and pos back into them, and
 * the test compares both lists. The cases go from too little space for the minimums, through too
 * little for the hints, to more than anyone takes. A separate test checks that items outside the
 * given range stay untouched.
 */
#include "toolkit/layouts/chain_solver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The default maximum lies far above any space handed out here, so an item is capped just where
// its case says so.
constexpr int UNLIMITED = 524287;

// The cases fill this by position, so the order of the fields matters: {1, 0, 0, 50} is stretch 1
// with a maximum of 50.
struct Wish
{
    int stretch = 0;
    int hint = 0;
    int minimum = 0;
    int maximum = UNLIMITED;
    bool expansive = false;
    bool empty = false;
    int spacing = 0;
};

// Leaves size and pos alone, as those are the solver's results.
YLayoutStruct itemFor(const Wish& wish)
{
    YLayoutStruct item;
    item.stretch = wish.stretch;
    item.sizeHint = wish.hint;
    item.minimumSize = wish.minimum;
    item.maximumSize = wish.maximum;
    item.expansive = wish.expansive;
    item.empty = wish.empty;
    item.spacing = wish.spacing;
    return item;
}

struct ChainCase
{
    // Becomes part of the test's name, so it must be unique and hold no spaces or punctuation.
    const char* name;
    std::vector<Wish> wishes;
    int pos;
    int space;
    int spacer;
    std::vector<int> sizes;
    std::vector<int> positions;
};

class ChainSolverTest : public ::testing::TestWithParam<ChainCase>
{};

TEST_P(ChainSolverTest, SharesTheSpace)
{
    const ChainCase& c = GetParam();
    QList<YLayoutStruct> chain;
    for (const Wish& wish : c.wishes)
        chain.append(itemFor(wish));

    // The third argument is a count of items, not an end index.
    solveChain(chain, 0, static_cast<int>(chain.size()), c.pos, c.space, c.spacer);

    std::vector<int> sizes;
    std::vector<int> positions;
    for (const YLayoutStruct& item : chain)
    {
        sizes.push_back(item.size);
        positions.push_back(item.pos);
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(positions, c.positions);
}

// In BelowMinimumsSameCap the 10 is kept and the other two share 60 - 10 = 50 as 25 each. In
// BelowHintsMinimumHolds 30 pixels are missing: the second item can give 10 and the third none, so
// the first gives 20. ExtraSpaceAround has 200 - 100 = 100 left for three gaps of 33, hence 10 +
// 33 = 43 and 43 + 50 + 33 = 126. A spacer of -1 lets the items' own spacing count: 10 + 6 = 16.
const ChainCase chainCases[] = {
    // Below the minimums: the biggest minimums are cut to one cap.
    {"BelowMinimumsSameCap", {{0, 100, 10}, {0, 100, 30}, {0, 100, 50}}, 0, 60, 0, {10, 25, 25}, {0, 10, 35}},
    {"BelowMinimumsRemainderByPixel", {{0, 100, 10}, {0, 100, 30}, {0, 100, 50}}, 0, 61, 0, {10, 25, 26}, {0, 10, 35}},
    {"BelowMinimumsSpacerShrinks", {{0, 20, 10}, {0, 20, 10}}, 0, 15, 10, {5, 5}, {0, 10}},
    {"NoSpace", {{0, 20, 10}, {0, 20, 20}}, 0, 0, 0, {0, 0}, {0, 0}},
    {"NegativeSpaceNeverBelowZero", {{0, 20, 10}, {0, 20, 20}}, 0, -9, 0, {0, 0}, {0, 0}},
    // Below the hints: the overdraft is spread, never below a minimum.
    {"BelowHintsMinimumHolds", {{0, 40, 10}, {0, 40, 30}, {0, 20, 20}}, 0, 70, 0, {20, 30, 20}, {0, 20, 50}},
    {"BelowHintsRoundingCarried", {{0, 20}, {0, 20}, {0, 20}}, 0, 50, 0, {17, 16, 17}, {0, 17, 33}},
    {"BelowHintsStretchedGetsMinimum", {{1, 100, 5}, {0, 40, 10}}, 0, 30, 0, {5, 25}, {0, 5}},
    // Enough space: stretch proportions, maximum caps, hint floors.
    {"StretchProportions", {{1}, {2}}, 0, 300, 0, {100, 200}, {0, 100}},
    {"StretchRoundingCarried", {{1}, {1}, {1}}, 0, 100, 0, {33, 34, 33}, {0, 33, 67}},
    {"MaximumCaps", {{1, 0, 0, 50}, {1}}, 0, 300, 0, {50, 250}, {0, 50}},
    {"StretchedMinimumFloors", {{1, 0, 200}, {1}}, 0, 300, 0, {200, 100}, {0, 200}},
    {"UnstretchedKeepsHintBesideStretched", {{0, 40}, {1}}, 0, 100, 0, {40, 60}, {0, 40}},
    {"NoStretchEvenShares", {{0, 40}, {0, 20}}, 0, 100, 0, {50, 50}, {0, 50}},
    // Extra space: what nobody takes goes before, between and after.
    {"ExtraSpaceAround", {{0, 50, 0, 50}, {0, 50, 0, 50}}, 10, 200, 0, {50, 50}, {43, 126}},
    {"ItemsBringOwnSpacing",
     {{0, 10, 0, 10, false, false, 6}, {0, 10, 0, 10, false, false, 6}},
     0,
     26,
     -1,
     {10, 10},
     {0, 16}},
};

INSTANTIATE_TEST_SUITE_P(Chains, ChainSolverTest, ::testing::ValuesIn(chainCases),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

TEST(ChainSolverRangeTest, SolvesOnlyItsRange)
{
    QList<YLayoutStruct> chain(4, itemFor({1}));
    // A value the solver would not produce here, so that a write outside the range shows up.
    for (YLayoutStruct& item : chain)
        item.pos = item.size = -7;

    // Starts at index 1 and takes two items, which share 100 pixels from position 5 on.
    solveChain(chain, 1, 2, 5, 100, 0);

    EXPECT_EQ(chain[0].size, -7);
    EXPECT_EQ(chain[3].pos, -7);
    EXPECT_EQ(chain[1].pos, 5);
    EXPECT_EQ(chain[1].size, 50);
    EXPECT_EQ(chain[2].pos, 55);
    EXPECT_EQ(chain[2].size, 50);
}

} // namespace
