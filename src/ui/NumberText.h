// How the game writes numbers. Number text: a whole number in plain decimal digits (a minus
// sign when negative, no decimal point); a number with a fraction with up to three decimals,
// trailing zeros dropped (0.25, 0.025, 12.7). The short form `bignumber` writes large amounts
// with K, M or B and exactly two decimals (1.50K, 1000.00K, 2.50B).
#pragma once

#include <string>

namespace clutch {

std::string numbertext(double n);
std::string bignumber(double n);

} // namespace clutch
