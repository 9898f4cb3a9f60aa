// The in-process ranking.
#include "MemoryRanking.h"

#include <mutex>

namespace clutch::scores {

// Erasing from the index needs the exact pair it holds, so the table by seq keeps the points last
// inserted: going from 50 to 80 erases {50, seq} and inserts {80, seq}. seq is used directly as
// the table's position, so it must not be negative.
void MemoryRanking::set(int64_t seq, int64_t points) {
    std::unique_lock lock(mutex_);
    auto at = static_cast<size_t>(seq);
    if (at >= pointsBySeq_.size()) pointsBySeq_.resize(at + 1, kAbsent);
    int64_t& current = pointsBySeq_[at];
    if (current == points) return;
    if (current != kAbsent) index_.erase({current, seq});
    index_.insert({points, seq});
    current = points;
}

void MemoryRanking::remove(int64_t seq) {
    std::unique_lock lock(mutex_);
    auto at = static_cast<size_t>(seq);
    if (at >= pointsBySeq_.size() || pointsBySeq_[at] == kAbsent) return;
    index_.erase({pointsBySeq_[at], seq});
    pointsBySeq_[at] = kAbsent;
}

// The rank is one more than the number of entries before the player's: with three before, it is 4.
RankOf MemoryRanking::rankOf(int64_t seq, int64_t storedPoints) {
    {
        std::shared_lock lock(mutex_);
        auto at = static_cast<size_t>(seq);
        if (at < pointsBySeq_.size() && pointsBySeq_[at] != kAbsent) {
            int64_t points = pointsBySeq_[at];
            return {static_cast<int64_t>(index_.countBefore({points, seq})) + 1, points};
        }
    }
    set(seq, storedPoints);
    // The shared lock is gone by the time set() asks for the exclusive one; a thread holding both
    // would deadlock.
    return rankOf(seq, storedPoints);
}

std::vector<RankEntry> MemoryRanking::page(int64_t offset, int count) {
    std::shared_lock lock(mutex_);
    return index_.range(static_cast<size_t>(offset), static_cast<size_t>(count));
}

// The scan fills local copies, so readers keep the old ranking meanwhile. Index and table are then
// replaced under one lock, as each must match the other.
int64_t MemoryRanking::rebuild(Store& store) {
    std::vector<RankEntry> entries;
    std::vector<int64_t> bySeq;
    store.scan([&](const std::vector<PlayerKey>& batch) {
        for (const auto& k : batch) {
            entries.push_back({k.points, k.seq});
            auto at = static_cast<size_t>(k.seq);
            if (at >= bySeq.size()) bySeq.resize(at + 1, kAbsent);
            bySeq[at] = k.points;
        }
    });
    auto n = static_cast<int64_t>(entries.size());
    std::unique_lock lock(mutex_);
    index_.assign(std::move(entries));
    pointsBySeq_ = std::move(bySeq);
    return n;
}

} // namespace clutch::scores
