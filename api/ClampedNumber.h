#pragma once
// Numbers of answers arrive as doubles (JSON has no integers): the one place
// where such a number becomes an integer. A hostile answer ("id": 1e300, NaN)
// must not reach a plain cast, which is undefined outside the target's range.
#include <cmath>
#include <limits>

namespace vkr {

// Truncates toward zero; NaN gives 0 and values out of range the nearest bound.
template <typename Integer>
Integer TruncateClamped(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<Integer>::min())) return std::numeric_limits<Integer>::min();
    if (value >= static_cast<double>(std::numeric_limits<Integer>::max())) return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}

}  // namespace vkr
