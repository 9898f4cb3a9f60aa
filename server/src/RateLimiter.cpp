// The registration rate limiter.
#include "RateLimiter.h"

#include <algorithm>

namespace clutch::scores {

namespace {
constexpr double kSecondsPerMinute = 60.0;
// Past this many addresses, those whose buckets have refilled are forgotten, so a flood of
// addresses cannot grow the map without bound.
constexpr size_t kMaxTrackedAddresses = 100000;
} // namespace

RateLimiter::RateLimiter(int perMinute) : perSecond_(perMinute / kSecondsPerMinute), burst_(perMinute) {}

bool RateLimiter::allow(const std::string& address) {
    auto now = Clock::now();
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= kMaxTrackedAddresses) forgetFullBuckets(now);
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        std::chrono::duration<double> elapsed = now - b.last;
        b.tokens = std::min(burst_, b.tokens + elapsed.count() * perSecond_);
        b.last = now;
    }
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

void RateLimiter::forgetFullBuckets(Clock::time_point now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        std::chrono::duration<double> elapsed = now - it->second.last;
        if (it->second.tokens + elapsed.count() * perSecond_ >= burst_)
            it = buckets_.erase(it);
        else
            ++it;
    }
    // Under a flood from more addresses than that, start afresh rather than grow.
    if (buckets_.size() >= kMaxTrackedAddresses) buckets_.clear();
}

} // namespace clutch::scores
