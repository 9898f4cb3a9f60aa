// The rank audit: the ranks sorted by seq in memory, the database streamed past them.
#include "RankAudit.h"

#include <algorithm>

namespace clutch::scores {

namespace {

constexpr size_t kExamplesOfEachKind = 5;

// Each step can be undone (a shift-xor, or a multiplication by an odd number modulo 2^64), so two
// different inputs never give the same output.
uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

} // namespace

// The seq is mixed before the points are xored in; a plain xor would give seq 1 with 2 points and
// seq 2 with 1 point the same value, 3.
uint64_t rankChecksum(int64_t seq, int64_t points) {
    return mix(mix(static_cast<uint64_t>(seq) + 0x9e3779b97f4a7c15ULL) ^ static_cast<uint64_t>(points));
}

// Holds only the ranks in memory and matches each streamed player to them by seq: absent is
// missing, other points is stale, and ranks no stored player matched are extra.
RankAudit auditRanks(const PlayerScan& ranks, const PlayerScan& stored, size_t expectedRanked,
                     const std::function<void(const RankDifference&)>& each) {
    std::vector<PlayerKey> ranked;
    ranked.reserve(expectedRanked + expectedRanked / 64);
    ranks([&](const std::vector<PlayerKey>& keys) { ranked.insert(ranked.end(), keys.begin(), keys.end()); });
    std::sort(ranked.begin(), ranked.end(),
              [](const PlayerKey& a, const PlayerKey& b) { return a.seq < b.seq; });
    // Needs the sort above. A second entry for a seq would never be marked seen and would be
    // reported as extra.
    ranked.erase(std::unique(ranked.begin(), ranked.end(),
                             [](const PlayerKey& a, const PlayerKey& b) { return a.seq == b.seq; }),
                 ranked.end());

    RankAudit audit;
    audit.ranked = static_cast<int64_t>(ranked.size());
    // A sum does not depend on order, so it can be compared with the one built up in stream order.
    for (const auto& k : ranked) audit.rankedChecksum += rankChecksum(k.seq, k.points);

    size_t missingShown = 0, staleShown = 0, extraShown = 0;
    std::vector<bool> seen(ranked.size());
    size_t next = 0; // the database streams in seq order, so the next player is most often here
    stored([&](const std::vector<PlayerKey>& keys) {
        for (const auto& k : keys) {
            ++audit.stored;
            audit.storedChecksum += rankChecksum(k.seq, k.points);
            size_t at = next;
            // Falls back to a binary search, so a gap or an out-of-order seq costs time but not
            // correctness.
            if (at >= ranked.size() || ranked[at].seq != k.seq)
                at = static_cast<size_t>(
                    std::lower_bound(ranked.begin(), ranked.end(), k.seq,
                                     [](const PlayerKey& r, int64_t s) { return r.seq < s; }) -
                    ranked.begin());
            if (at == ranked.size() || ranked[at].seq != k.seq) {
                ++audit.missing;
                // Only the examples are capped; the counts and the callback cover every
                // difference.
                if (missingShown++ < kExamplesOfEachKind)
                    audit.examples.push_back({k.seq, k.points, std::nullopt});
                if (each) each({k.seq, k.points, std::nullopt});
                // Stays on the first larger seq: with ranks 1, 2, 5 and stored 1, 2, 3, 5, the 3
                // is missing and the 5 then matches without a search.
                next = at;
                continue;
            }
            seen[at] = true;
            next = at + 1;
            if (ranked[at].points != k.points) {
                ++audit.stale;
                if (staleShown++ < kExamplesOfEachKind)
                    audit.examples.push_back({k.seq, k.points, ranked[at].points});
                if (each) each({k.seq, k.points, ranked[at].points});
            }
        }
    });
    // Extras are known only once the whole stream has passed.
    for (size_t i = 0; i < ranked.size(); ++i) {
        if (seen[i]) continue;
        ++audit.extra;
        if (extraShown++ < kExamplesOfEachKind)
            audit.examples.push_back({ranked[i].seq, std::nullopt, ranked[i].points});
        if (each) each({ranked[i].seq, std::nullopt, ranked[i].points});
    }
    return audit;
}

} // namespace clutch::scores
