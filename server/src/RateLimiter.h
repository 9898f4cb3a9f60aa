// Registrations per client: a token bucket for each address, a larger one for each network (an
// IPv4 /24, an IPv6 /64: one machine's or one site's addresses) and one for the whole server.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace clutch::scores {

struct RegistrationLimits {
    int perAddress = 20;  // a minute; 0: no limit of this kind
    int perNetwork = 100; // a minute
    int overall = 2000;   // a minute
};

class RateLimiter {
  public:
    // Each kind allows its number a minute, all of them at once at most.
    explicit RateLimiter(RegistrationLimits limits);
    explicit RateLimiter(int perAddress) : RateLimiter(RegistrationLimits{perAddress, 0, 0}) {}
    // True when this address may register now (and counts it against each limit).
    bool allow(const std::string& address);

  private:
    using Clock = std::chrono::steady_clock;
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    class Buckets {
      public:
        explicit Buckets(int perMinute);
        bool on() const { return burst_ > 0; }
        // The bucket of key, refilled to now.
        Bucket& at(const std::string& key, Clock::time_point now);

      private:
        void forgetFull(Clock::time_point now);
        double perSecond_, burst_;
        std::unordered_map<std::string, Bucket> map_;
    };

    std::mutex mutex_;
    Buckets addresses_, networks_, overall_;
};

} // namespace clutch::scores
