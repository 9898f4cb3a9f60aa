// How the game writes numbers. Number text: a whole number in plain decimal digits (a minus
// sign when negative, no decimal point); a number with a fraction with up to three decimals,
// trailing zeros dropped (0.25, 0.025, 12.7). The short form `bignumber` writes large amounts
// with a unit and exactly two decimals (1.50K, 1000.00K, 2.50B, 3.10Qa), and past the last
// unit in scientific form with two decimals (1.00e36). With the scientific notation every
// amount of 1,000 or more is written the scientific way (1.50e3).
#pragma once

#include "state/PlayerSettings.h"

#include <string>

namespace clutch {

std::string numbertext(double n);
// An amount where the game writes number text (a tap's value, points, an income): number text,
// or with the scientific notation the scientific way from 1,000 on.
std::string amounttext(double n, Notation notation);
std::string bignumber(double n, Notation notation = Notation::Short);
// Two decimals, "e", the power of ten: 1.00e36, 1.50e3.
std::string scientific(double n);

} // namespace clutch
