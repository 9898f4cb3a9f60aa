// The full rank check: every kind of drift found and counted, the checksums equal only for equal sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "RankAudit.h"

namespace clutch::scores::test {
namespace {

// Hands the players over in batches of two, as a chunked scan does.
PlayerScan scanOf(std::vector<PlayerKey> keys) {
    // The lambda holds its own copy of the keys, so the scan can run after the argument is gone.
    // Five keys arrive as batches of 2, 2 and 1; an empty list makes no call to batch.
    return [keys](const Store::Batch& batch) {
        for (size_t at = 0; at < keys.size(); at += 2)
            batch({keys.begin() + static_cast<std::ptrdiff_t>(at),
                   keys.begin() + static_cast<std::ptrdiff_t>(std::min(keys.size(), at + 2))});
    };
}

// Pairs of seq and points. Seqs 2 and 3 tie at 30, and seq 8 has a score of 0, which must count as
// a stored player and not as an absent one.
const std::vector<PlayerKey> kStored = {{1, 40}, {2, 30}, {3, 30}, {5, 10}, {8, 0}};

TEST(RankAudit, FindsEachKindOfDrift) {
    struct Case {
        const char* what;
        std::vector<PlayerKey> ranks;
        // In these rows ranked equals 5 - missing + extra: a stale player still counts as ranked,
        // and one the scan returned twice counts once. In "one of each", 2 is missing, 5 is stale
        // and 9 is extra, so ranked is 5 - 1 + 1 = 5.
        int64_t ranked, missing, stale, extra;
    };
    const Case cases[] = {
        {"an exact match, in another order", {{8, 0}, {3, 30}, {1, 40}, {5, 10}, {2, 30}}, 5, 0, 0, 0},
        {"a member a scan returned twice", {{1, 40}, {2, 30}, {2, 30}, {3, 30}, {5, 10}, {8, 0}}, 5, 0, 0, 0},
        {"a player missing", {{1, 40}, {2, 30}, {5, 10}, {8, 0}}, 4, 1, 0, 0},
        {"the first and the last missing", {{2, 30}, {3, 30}, {5, 10}}, 3, 2, 0, 0},
        {"an extra player", {{1, 40}, {2, 30}, {3, 30}, {4, 7}, {5, 10}, {8, 0}}, 6, 0, 0, 1},
        {"a stale score", {{1, 40}, {2, 31}, {3, 30}, {5, 10}, {8, 0}}, 5, 0, 1, 0},
        {"one of each", {{9, 1}, {1, 40}, {3, 30}, {5, 11}, {8, 0}}, 5, 1, 1, 1},
        {"no ranks at all", {}, 0, 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RankAudit a = auditRanks(scanOf(c.ranks), scanOf(kStored));
        EXPECT_EQ(a.stored, 5);
        EXPECT_EQ(a.ranked, c.ranked);
        EXPECT_EQ(a.missing, c.missing);
        EXPECT_EQ(a.stale, c.stale);
        EXPECT_EQ(a.extra, c.extra);
        bool drift = c.missing || c.stale || c.extra;
        EXPECT_EQ(a.drift(), drift);
        // Checked both ways: the checksums must also differ when there is drift, even where the
        // two sides have equal counts, as with a stale score.
        EXPECT_EQ(a.storedChecksum == a.rankedChecksum, !drift);
        EXPECT_EQ(a.examples.size(), static_cast<size_t>(c.missing + c.stale + c.extra));
    }
}

TEST(RankAudit, NamesThePlayersThatDiffer) {
    RankAudit a = auditRanks(scanOf({{9, 1}, {1, 40}, {2, 30}, {3, 30}, {5, 11}}), scanOf(kStored));
    ASSERT_EQ(a.examples.size(), 3u);
    // The seq must be among the examples, since the result of the search is dereferenced directly.
    auto find = [&](int64_t seq) {
        return *std::find_if(a.examples.begin(), a.examples.end(),
                             [&](const RankDifference& d) { return d.seq == seq; });
    };
    EXPECT_EQ(find(5).stored, 10);
    EXPECT_EQ(find(5).ranked, 11);
    // A stored score of 0 is a value, while the side that lacks the player is empty.
    EXPECT_EQ(find(8).stored, 0);
    EXPECT_FALSE(find(8).ranked);
    EXPECT_FALSE(find(9).stored);
    EXPECT_EQ(find(9).ranked, 1);
}

TEST(RankAudit, ChecksumsDependOnTheSetOnly) {
    std::vector<PlayerKey> players;
    for (int64_t seq = 1; seq <= 1000; ++seq) players.push_back({seq, seq % 37});
    auto shuffled = players;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    // The database need not stream in seq order either.
    RankAudit a = auditRanks(scanOf(shuffled), scanOf(shuffled));
    EXPECT_FALSE(a.drift());
    EXPECT_EQ(a.storedChecksum, a.rankedChecksum);
    // The stored checksum must come out the same with no ranks to compare and with the players
    // streamed in seq order.
    EXPECT_EQ(a.storedChecksum, auditRanks(scanOf({}), scanOf(players)).storedChecksum);
    // Two players' points swapped: the same multiset of points, another set of players.
    auto swapped = players;
    // Seq 11 had 11 points and seq 21 had 21; after the swap both are stale. A checksum over the
    // points alone would not notice.
    std::swap(swapped[10].points, swapped[20].points);
    RankAudit b = auditRanks(scanOf(swapped), scanOf(players));
    EXPECT_EQ(b.stale, 2);
    EXPECT_NE(b.storedChecksum, b.rankedChecksum);
}

} // namespace
} // namespace clutch::scores::test
