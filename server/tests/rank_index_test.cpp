// The order-statistic index against a plain sorted vector, through many random inserts, moves and
// erases with many ties: every rank and every page must agree, across block splits and merges.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "RankIndex.h"

namespace clutch::scores {
namespace {

// Applies the same changes to the index and to a vector kept sorted by ranksBefore, so that a
// position in the vector is the rank the index must report.
class RankIndexModel : public ::testing::Test {
  protected:
    void insert(RankEntry e) {
        index.insert(e);
        model.insert(std::lower_bound(model.begin(), model.end(), e, ranksBefore), e);
    }
    // Whether the entry exists is looked up in the model before the index changes, so the index
    // must also return false for an entry it does not hold.
    void erase(RankEntry e) {
        bool there = std::find(model.begin(), model.end(), e) != model.end();
        EXPECT_EQ(index.erase(e), there);
        if (there) model.erase(std::find(model.begin(), model.end(), e));
    }
    // Compares sizes first, then up to 50 random positions: the rank of the entry there and a page
    // of 1 to 12 entries from it. Pages that run past the end must come back shorter.
    void expectSame(std::mt19937_64& rng) {
        ASSERT_EQ(index.size(), model.size());
        for (int probe = 0; probe < 50 && !model.empty(); ++probe) {
            size_t at = rng() % model.size();
            ASSERT_EQ(index.countBefore(model[at]), at);
            size_t count = 1 + rng() % 12;
            auto page = index.range(at, count);
            std::vector<RankEntry> want(model.begin() + static_cast<ptrdiff_t>(at),
                                        model.begin() +
                                            static_cast<ptrdiff_t>(std::min(model.size(), at + count)));
            ASSERT_EQ(page, want);
        }
        // Past the end, and entries that are not there (ranked where they would go).
        EXPECT_TRUE(index.range(model.size(), 10).empty());
        // The tests insert no seq below 0, so this entry is absent and goes before the players it
        // ties with: for 50 points, its rank is the number of entries with more than 50.
        RankEntry absent{static_cast<int64_t>(rng() % 100), -1};
        size_t where = static_cast<size_t>(std::lower_bound(model.begin(), model.end(), absent, ranksBefore) -
                                           model.begin());
        EXPECT_EQ(index.countBefore(absent), where);
    }

    RankIndex index;
    std::vector<RankEntry> model;
};

TEST_F(RankIndexModel, EmptyIndex) {
    EXPECT_EQ(index.size(), 0u);
    EXPECT_TRUE(index.range(0, 10).empty());
    EXPECT_EQ(index.countBefore({5, 1}), 0u);
    EXPECT_FALSE(index.erase({5, 1}));
}

TEST_F(RankIndexModel, TiesGoToTheEarlierPlayer) {
    insert({50, 3});
    insert({50, 1});
    insert({70, 2});
    insert({50, 2});
    EXPECT_EQ(index.range(0, 10), (std::vector<RankEntry>{{70, 2}, {50, 1}, {50, 2}, {50, 3}}));
}

TEST_F(RankIndexModel, RandomOperationsAgreeWithASortedVector) {
    std::mt19937_64 rng(7);
    std::vector<int64_t> pointsOf; // by seq; -1 while absent
    // Grows to a few thousand entries (many blocks), then shrinks to nothing (merges, removals).
    for (int round = 0; round < 6; ++round) {
        bool growing = round < 4;
        for (int op = 0; op < 3000; ++op) {
            int choice = static_cast<int>(rng() % 10);
            if ((growing && choice < 5) || pointsOf.empty()) {
                pointsOf.push_back(static_cast<int64_t>(rng() % 100)); // few distinct points: many ties
                // The seq is the index of the slot just added, so seqs start at 0 and are not used
                // again for another player.
                insert({pointsOf.back(), static_cast<int64_t>(pointsOf.size() - 1)});
            } else {
                auto seq = static_cast<int64_t>(rng() % pointsOf.size());
                // The reference stays valid because this branch never adds to pointsOf.
                int64_t& p = pointsOf[static_cast<size_t>(seq)];
                if (p < 0) continue;
                // The entry must be erased with its old points, since points and seq together
                // identify it.
                erase({p, seq});
                // While growing, choices 5 to 7 move a player and 8 and 9 remove one, against five
                // choices that insert. Later, 0 to 7 move and only 8 and 9 remove, so the loop
                // after the rounds erases those left.
                if (choice < 8) { // a move
                    p = static_cast<int64_t>(rng() % 100);
                    insert({p, seq});
                } else {
                    p = -1;
                }
            }
            if (op % 500 == 0) expectSame(rng);
        }
        expectSame(rng);
    }
    for (size_t seq = 0; seq < pointsOf.size(); ++seq)
        if (pointsOf[seq] >= 0) erase({pointsOf[seq], static_cast<int64_t>(seq)});
    expectSame(rng);
    EXPECT_EQ(index.size(), 0u);
}

TEST_F(RankIndexModel, BulkLoadThenChanges) {
    std::mt19937_64 rng(11);
    std::vector<RankEntry> all;
    for (int64_t seq = 1; seq <= 20000; ++seq) all.push_back({static_cast<int64_t>(rng() % 1000), seq});
    std::shuffle(all.begin(), all.end(), rng);
    // The list is handed over shuffled, so assign must do its own ordering; the model is sorted
    // separately.
    index.assign(all);
    model = all;
    std::sort(model.begin(), model.end(), ranksBefore);
    expectSame(rng);
    for (int i = 0; i < 2000; ++i) {
        // Taken by value, because erase shifts the model's elements and the seq is still needed
        // for the insert. One out and one in keeps the size at 20000.
        RankEntry e = model[rng() % model.size()];
        erase(e);
        insert({static_cast<int64_t>(rng() % 1000), e.seq});
    }
    expectSame(rng);
}

} // namespace
} // namespace clutch::scores
