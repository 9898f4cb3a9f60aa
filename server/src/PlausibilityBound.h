// The most points the game lets a player hold at a given time after registering, and the rule
// that holds a score post far above it off the public board. The table comes from the economy
// simulator playing the real rules as fast as they go (clutch_scores/PlausibilityTable.h).
#pragma once

#include <cstdint>
#include <span>

#include "clutch_scores/PlausibilityTable.h"

namespace clutch::scores {

class PlausibilityBound {
  public:
    // factor: how many times the bound a post may reach before it is held (0: none is held).
    explicit PlausibilityBound(double factor, std::span<const BoundRow> table = kPlausibilityTable);

    // The most points a player can hold this long after registering: the table's value at the first
    // row at or after that age; past the last row, a straight line
    // as steep as the table's last stretch or its average, whichever is steeper.
    double bound(int64_t ageMillis) const;
    // Whether a post of these points at that age is held.
    bool holds(int64_t ageMillis, int64_t points) const;
    double factor() const { return factor_; }

  private:
    double factor_;
    std::span<const BoundRow> table_;
};

} // namespace clutch::scores
