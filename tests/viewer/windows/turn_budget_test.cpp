// The budget of one turn of the event loop: characters or time, whichever
// runs out first, and all of it again at the next turn.

#include "viewer/windows/turn_budget.h"

#include <gtest/gtest.h>

namespace {

TEST(TurnBudget, IsSpentByItsCharactersOrItsTimeAndComesBackEachTurn)
{
    qint64 now = 1000;
    TurnBudget budget(100, 20);
    budget.setClock([&now] { return now; });

    budget.start();
    EXPECT_FALSE(budget.spent());
    budget.spend(99);
    now += 19;
    EXPECT_FALSE(budget.spent());
    budget.spend(1);
    EXPECT_TRUE(budget.spent());

    budget.start();
    EXPECT_FALSE(budget.spent());
    now += 19;
    EXPECT_FALSE(budget.spent());
    now += 1;
    EXPECT_TRUE(budget.spent());

    budget.start();
    budget.spend(500);
    EXPECT_TRUE(budget.spent());
    budget.start();
    EXPECT_FALSE(budget.spent());
}

} // namespace
