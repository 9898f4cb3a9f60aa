// Posts per player: a token bucket for each player id and message kind (score posts, egg presses,
// eggs hatched, videos), so that no one account can flood the database with writes. The game
// itself posts when a screen opens, far below the limit.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace clutch::scores {

struct PostLimits {
    double perSecond = 1; // sustained, per player and kind; 0: no limit
    int burst = 10;       // posts at once after a quiet while
};

// The kinds of post each limited on their own.
enum class PostKind { Score, Presses, Eggs, Video };
inline constexpr size_t kPostKinds = 4;

class PostLimiter {
  public:
    using Clock = std::chrono::steady_clock;
    explicit PostLimiter(PostLimits limits, std::function<Clock::time_point()> now = Clock::now);

    // True when this player may post this kind now (and counts it).
    bool allow(PostKind kind, std::string_view pid);
    // Posts refused so far, of each kind.
    uint64_t refused(PostKind kind) const;

  private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    void forgetFull(Clock::time_point now);

    PostLimits limits_;
    std::function<Clock::time_point()> now_;
    mutable std::mutex mutex_;
    std::array<std::unordered_map<std::string, Bucket>, kPostKinds> buckets_;
    std::array<uint64_t, kPostKinds> refused_{};
};

} // namespace clutch::scores
