// A full comparison of the shared ranks with the database, the truth: every player on both sides,
// with an order-independent checksum of each side.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Store.h"

namespace clutch::scores {

// One player that differs: its points in the database and in the ranks (nothing where it is absent).
struct RankDifference {
    int64_t seq = 0;
    std::optional<int64_t> stored, ranked;
};

struct RankAudit {
    int64_t stored = 0;  // players in the database
    int64_t ranked = 0;  // players in the ranks (each counted once)
    int64_t missing = 0; // in the database, not ranked
    int64_t stale = 0;   // ranked with other points than the database's
    int64_t extra = 0;   // ranked, not in the database
    // The sum of rankChecksum(seq, points) over each side: equal when both hold the same players
    // with the same points, whatever order they were read in.
    uint64_t storedChecksum = 0, rankedChecksum = 0;
    // The first few differences of each kind, for the report.
    std::vector<RankDifference> examples;

    bool drift() const { return missing || stale || extra; }
};

// A 64-bit hash of one player's seq and points.
uint64_t rankChecksum(int64_t seq, int64_t points);

// A source of players in batches.
using PlayerScan = std::function<void(const Store::Batch&)>;

// Reads the ranks in full (any order; a player given twice counts once, as a ZSCAN may repeat one),
// then streams the database's players past them. Memory: 16 bytes a ranked player; expectedRanked
// reserves that up front. each, when given, is told every difference (not only the examples).
RankAudit auditRanks(const PlayerScan& ranks, const PlayerScan& stored, size_t expectedRanked = 0,
                     const std::function<void(const RankDifference&)>& each = {});

} // namespace clutch::scores
