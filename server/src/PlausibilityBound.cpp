// The plausibility bound.
#include "PlausibilityBound.h"

#include <algorithm>

namespace clutch::scores {

namespace {
// Turns an account's age into the most points expected of it, and compares a post with that bound
// times the factor. The look-up is a binary search, so the table's rows must rise in minutes.
constexpr double kMillisPerMinute = 60000;
} // namespace

PlausibilityBound::PlausibilityBound(double factor, std::span<const BoundRow> table)
    : factor_(factor), table_(table) {}

double PlausibilityBound::bound(int64_t ageMillis) const {
    if (table_.empty()) return 0;
    const double minutes = std::max(0.0, static_cast<double>(ageMillis) / kMillisPerMinute);
    auto row = std::lower_bound(table_.begin(), table_.end(), minutes,
                                [](const BoundRow& r, double m) { return r.minutes < m; });
    if (row != table_.end()) return row->points;
    // Past the table: a straight line, as steep as its last stretch or its whole average,
    // whichever is steeper.
    const BoundRow& last = table_.back();
    // With last rows of (10 minutes, 100) and (20 minutes, 400) the average is 20 a minute and the
    // last stretch 30, so at 25 minutes the bound is 400 + 30 * 5 = 550.
    double slope = last.minutes > 0 ? last.points / last.minutes : 0;
    if (table_.size() >= 2) {
        const BoundRow& before = table_[table_.size() - 2];
        if (last.minutes > before.minutes)
            slope = std::max(slope, (last.points - before.points) / (last.minutes - before.minutes));
    }
    return last.points + slope * (minutes - last.minutes);
}

bool PlausibilityBound::holds(int64_t ageMillis, int64_t points) const {
    if (factor_ <= 0) return false;
    return static_cast<double>(points) > factor_ * bound(ageMillis);
}

} // namespace clutch::scores
