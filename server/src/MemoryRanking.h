// The in-process ranking: the order-statistic index, rebuilt from the store at start.
#pragma once

#include <shared_mutex>

#include "Ranking.h"

namespace clutch::scores {

class MemoryRanking : public Ranking {
  public:
    void set(int64_t seq, int64_t points) override;
    void remove(int64_t seq) override;
    RankOf rankOf(int64_t seq, int64_t storedPoints) override;
    std::vector<RankEntry> page(int64_t offset, int count) override;
    int64_t rebuild(Store& store) override;
    void ping() override {}
    bool inProcess() const override { return true; }

  private:
    static constexpr int64_t kAbsent = -1;
    std::shared_mutex mutex_;
    RankIndex index_;
    std::vector<int64_t> pointsBySeq_; // where each player stands in index_, kAbsent if nowhere
};

} // namespace clutch::scores
