// The figure the benchmarks give of repeated runs.
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

namespace bench {

// The middle value; of an even count the mean of the two middle ones, so that
// runs taken in turns with a side first in half of them weigh alike. Not a
// number when there are no runs: a caller that may have none says so.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace bench
