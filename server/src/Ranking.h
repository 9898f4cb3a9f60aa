// Where ranks and leaderboard pages come from: the in-process index or a Redis sorted set.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "RankIndex.h"
#include "Store.h"

namespace clutch::scores {

struct RankOf {
    int64_t rank = 0; // 1 for the top
    int64_t points = 0;
};

class Ranking {
  public:
    virtual ~Ranking() = default;
    // Places a player at these points (a new player, or a move).
    virtual void set(int64_t seq, int64_t points) = 0;
    // The rank of a known player; storedPoints are the database's, for a player the ranking has lost.
    virtual RankOf rankOf(int64_t seq, int64_t storedPoints) = 0;
    // Up to count players from the 0-based position offset on, best first.
    virtual std::vector<RankEntry> page(int64_t offset, int count) = 0;
    // Rebuilds the ranking from every player in the store; returns how many were ranked.
    virtual int64_t rebuild(Store& store) = 0;
    virtual void ping() = 0;
};

} // namespace clutch::scores
