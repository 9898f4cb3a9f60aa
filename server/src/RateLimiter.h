// Registrations per client: a token bucket for each address, a larger one for each network (an
// IPv4 /24, an IPv6 /64: one machine's or one site's addresses) and one for the whole server.
// Once the whole server's is half spent, what is left is shared fairly: each network that has
// registered in the last minute may take no more than an equal part of it, so a flood from many
// networks cannot leave nothing for a player from a network that has not flooded.
#pragma once

#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace clutch::scores {

struct RegistrationLimits {
    int perAddress = 20;  // a minute; 0: no limit of this kind
    int perNetwork = 100; // a minute
    int overall = 2000;   // a minute
};

// Which limit refused a registration.
enum class Limit { None, Address, Network, Overall, FairShare };

// What a refused player is told: the limit that was hit.
const char* refusalText(Limit limit);

class RateLimiter {
  public:
    // Each kind allows its number a minute, all of them at once at most.
    explicit RateLimiter(RegistrationLimits limits);
    explicit RateLimiter(int perAddress) : RateLimiter(RegistrationLimits{perAddress, 0, 0}) {}
    // Limit::None when this address may register now (and counts it against each limit), else the
    // limit that refuses it (which takes nothing from the others).
    Limit take(const std::string& address);

  private:
    using Clock = std::chrono::steady_clock;
    // The networks that registered in the last minute, the least recent first.
    class ActiveNetworks {
      public:
        void touch(const std::string& network, Clock::time_point now);
        bool has(const std::string& network) const { return where_.count(network) > 0; }
        // How many there are, once those quiet for a minute are forgotten.
        size_t count(Clock::time_point now);

      private:
        std::list<std::pair<Clock::time_point, std::string>> order_;
        std::unordered_map<std::string, std::list<std::pair<Clock::time_point, std::string>>::iterator>
            where_;
    };
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    class Buckets {
      public:
        explicit Buckets(int perMinute);
        bool on() const { return burst_ > 0; }
        double burst() const { return burst_; }
        // The bucket of key, refilled to now.
        Bucket& at(const std::string& key, Clock::time_point now);

      private:
        void forgetFull(Clock::time_point now);
        double perSecond_, burst_;
        std::unordered_map<std::string, Bucket> map_;
    };

    std::mutex mutex_;
    Buckets addresses_, networks_, overall_;
    ActiveNetworks active_;
};

} // namespace clutch::scores
