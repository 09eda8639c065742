#include "toolkit/editors/round_box.h"

#include <algorithm>
#include <cstdint>

#include "toolkit/compat/qt3_compat.h"

namespace {

// Division rounding toward minus infinity; the divisor is positive.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// Division rounding toward plus infinity; the divisor is positive.
std::int64_t ceilDiv(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value > 0) ? quotient + 1 : quotient;
}

} // namespace

RoundBox::RoundBox(QWidget* parent, const char* name) : QSpinBox(parent)
{
    compat::setObjectName(this, name);
}

void RoundBox::stepBy(int steps)
{
    const std::int64_t step = singleStep();
    if (step <= 0 || minimum() == maximum())
        return;
    // Whole multiples on both sides of zero: a truncating division would
    // step from -3 up to 5 and not at all from 0 down.
    const std::int64_t value = this->value();
    const std::int64_t target = steps > 0 ? (floorDiv(value, step) + 1) * step : (ceilDiv(value, step) - 1) * step;
    setValue(static_cast<int>(std::clamp<std::int64_t>(target, minimum(), maximum())));
}
