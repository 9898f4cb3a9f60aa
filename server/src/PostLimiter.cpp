// The per-player post limiter.
#include "PostLimiter.h"

#include <algorithm>

namespace clutch::scores {

namespace {
// Past this many players of one kind, those whose buckets have refilled are forgotten, so posts
// for ever new ids cannot grow the map without bound.
constexpr size_t kMaxTracked = 100000;
} // namespace

PostLimiter::PostLimiter(PostLimits limits, std::function<Clock::time_point()> now)
    : limits_(limits), now_(std::move(now)) {}

bool PostLimiter::allow(PostKind kind, std::string_view pid) {
    if (limits_.perSecond <= 0) return true;
    auto now = now_();
    std::lock_guard lock(mutex_);
    auto& map = buckets_[static_cast<size_t>(kind)];
    if (map.size() >= kMaxTracked) forgetFull(now);
    const double burst = std::max(1, limits_.burst);
    auto [it, fresh] = map.try_emplace(std::string(pid), Bucket{burst, now});
    Bucket& b = it->second;
    if (!fresh) {
        std::chrono::duration<double> elapsed = now - b.last;
        b.tokens = std::min(burst, b.tokens + elapsed.count() * limits_.perSecond);
        b.last = now;
    }
    if (b.tokens < 1.0) {
        ++refused_[static_cast<size_t>(kind)];
        return false;
    }
    b.tokens -= 1.0;
    return true;
}

uint64_t PostLimiter::refused(PostKind kind) const {
    std::lock_guard lock(mutex_);
    return refused_[static_cast<size_t>(kind)];
}

void PostLimiter::forgetFull(Clock::time_point now) {
    const double burst = std::max(1, limits_.burst);
    for (auto& map : buckets_) {
        for (auto it = map.begin(); it != map.end();) {
            std::chrono::duration<double> elapsed = now - it->second.last;
            if (it->second.tokens + elapsed.count() * limits_.perSecond >= burst)
                it = map.erase(it);
            else
                ++it;
        }
        // Under a flood from more ids than that, start afresh rather than grow.
        if (map.size() >= kMaxTracked) map.clear();
    }
}

} // namespace clutch::scores
