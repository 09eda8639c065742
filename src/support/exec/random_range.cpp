#include "support/exec/random_range.h"

#include <cstdlib>

#include <QtGlobal>

namespace {

// The draw's scale; rand() reaches exactly this, so results end at low + span.
constexpr double kLargestDraw = 2147483647.0;
static_assert(RAND_MAX == 2147483647, "randomInRange scales by rand()'s largest value");

} // namespace

int randomInRange(int low, int span)
{
    return low + qRound(static_cast<double>(std::rand()) / kLargestDraw * span);
}
