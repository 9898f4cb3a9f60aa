// Registrations per client address: a token bucket for each address.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace clutch::scores {

class RateLimiter {
  public:
    // Up to perMinute registrations a minute from one address, all of them at once at most.
    explicit RateLimiter(int perMinute);
    // True when this address may register now (and counts it).
    bool allow(const std::string& address);

  private:
    using Clock = std::chrono::steady_clock;
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    void forgetFullBuckets(Clock::time_point now);

    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace clutch::scores
