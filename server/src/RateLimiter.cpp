// The registration rate limiter.
#include "RateLimiter.h"

#include <algorithm>

#include "Address.h"

namespace clutch::scores {

namespace {
constexpr double kSecondsPerMinute = 60.0;
// Past this many keys, those whose buckets have refilled are forgotten, so a flood of addresses
// cannot grow the map without bound.
constexpr size_t kMaxTracked = 100000;
} // namespace

RateLimiter::Buckets::Buckets(int perMinute) : perSecond_(perMinute / kSecondsPerMinute), burst_(perMinute) {}

RateLimiter::Bucket& RateLimiter::Buckets::at(const std::string& key, Clock::time_point now) {
    if (map_.size() >= kMaxTracked) forgetFull(now);
    auto [it, fresh] = map_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        std::chrono::duration<double> elapsed = now - b.last;
        b.tokens = std::min(burst_, b.tokens + elapsed.count() * perSecond_);
        b.last = now;
    }
    return b;
}

void RateLimiter::Buckets::forgetFull(Clock::time_point now) {
    for (auto it = map_.begin(); it != map_.end();) {
        std::chrono::duration<double> elapsed = now - it->second.last;
        if (it->second.tokens + elapsed.count() * perSecond_ >= burst_)
            it = map_.erase(it);
        else
            ++it;
    }
    // Under a flood from more keys than that, start afresh rather than grow.
    if (map_.size() >= kMaxTracked) map_.clear();
}

RateLimiter::RateLimiter(RegistrationLimits l)
    : addresses_(l.perAddress), networks_(l.perNetwork), overall_(l.overall) {}

bool RateLimiter::allow(const std::string& address) {
    auto now = Clock::now();
    std::lock_guard lock(mutex_);
    Bucket* taken[3];
    int n = 0;
    if (addresses_.on()) taken[n++] = &addresses_.at(address, now);
    if (networks_.on()) taken[n++] = &networks_.at(networkOf(address), now);
    if (overall_.on()) taken[n++] = &overall_.at({}, now);
    for (int i = 0; i < n; ++i)
        if (taken[i]->tokens < 1.0) return false;
    for (int i = 0; i < n; ++i) taken[i]->tokens -= 1.0;
    return true;
}

} // namespace clutch::scores
