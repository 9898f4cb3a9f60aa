// The order-statistic index: players ordered by points, highest first, ties by the earlier player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace clutch::scores {

struct RankEntry {
    int64_t points = 0;
    int64_t seq = 0; // the player's order of registration: lower is earlier

    friend bool operator==(const RankEntry&, const RankEntry&) = default;
};

// True when a ranks before b.
inline bool ranksBefore(const RankEntry& a, const RankEntry& b) {
    return a.points != b.points ? a.points > b.points : a.seq < b.seq;
}

// A sorted list cut into blocks of a few hundred entries, with a Fenwick tree over the block sizes.
// Rank and position look-ups are O(log n); an insert or erase moves at most one block's entries.
// Sixteen bytes an entry plus block slack: a million players take about 20 MB.
// Not thread-safe: MemoryRanking guards it.
class RankIndex {
  public:
    // Replaces the contents with these entries, in any order (the start-up rebuild).
    void assign(std::vector<RankEntry> entries);
    void insert(const RankEntry& e);
    // Returns false when the entry is not there.
    bool erase(const RankEntry& e);

    size_t size() const { return size_; }
    // How many entries rank before e: its 0-based rank when present.
    size_t countBefore(const RankEntry& e) const;
    // Up to count entries from the 0-based position offset on; empty past the end.
    std::vector<RankEntry> range(size_t offset, size_t count) const;

  private:
    size_t blockFor(const RankEntry& e) const;
    void rebuildTree();
    void treeAdd(size_t block, int64_t delta);
    size_t sizesBefore(size_t block) const;
    void locate(size_t position, size_t& block, size_t& index) const;
    void afterShrink(size_t block);

    std::vector<std::vector<RankEntry>> blocks_;
    std::vector<int64_t> tree_; // Fenwick tree over blocks_[i].size(), 1-based
    size_t size_ = 0;
};

} // namespace clutch::scores
