// The plausibility bound.
#include "PlausibilityBound.h"

#include <algorithm>
#include <cmath>

namespace clutch::scores {

namespace {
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
    // Past the table: the growth of its last stretch, as a factor per minute, goes on for ever.
    const BoundRow& last = table_.back();
    if (table_.size() < 2) return last.points;
    const BoundRow& before = table_[table_.size() - 2];
    double perMinute = std::pow(std::max(1.0, last.points / std::max(1.0, before.points)),
                                1.0 / std::max(1.0, last.minutes - before.minutes));
    return last.points * std::pow(perMinute, minutes - last.minutes);
}

bool PlausibilityBound::holds(int64_t ageMillis, int64_t points) const {
    if (factor_ <= 0) return false;
    return static_cast<double>(points) > factor_ * bound(ageMillis);
}

} // namespace clutch::scores
