// The one rounding rule of the whole game: to the nearest whole number, an exact half away
// from zero (2.5 gives 3, -2.5 gives -3). Every "rounded" value of the game goes through here.
#pragma once

#include <cmath>

namespace clutch {

inline double roundNearest(double x) {
    return std::round(x);
}

} // namespace clutch
