// Arithmetic on currencies and counts that cannot overflow: a sum beyond the largest finite
// number stays at that number, and a result that is no number (infinity minus infinity)
// leaves the value as it was. So no infinite or NaN value reaches the save files or the screen.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace clutch {

inline constexpr double kLargestAmount = std::numeric_limits<double>::max();
// Counts (dinosaurs, prestiges) are whole; above 2^53 a double no longer holds every whole number.
inline constexpr double kLargestCount = 9007199254740992.0;

// The value brought back inside the finite numbers; NaN becomes `otherwise`.
inline double saturate(double v, double otherwise = 0) {
    if (std::isnan(v)) return otherwise;
    return std::clamp(v, -kLargestAmount, kLargestAmount);
}

// `to += amount`, saturating.
inline void addSaturating(double& to, double amount) {
    to = saturate(to + amount, to);
}

} // namespace clutch
