// The board as the public sees it: the ranking without the players kept off it (posts held by
// the plausibility bound). Those are expected to be few: each page or rank asks the store for
// them, and leaves them out.
#pragma once

#include <vector>

#include "Ranking.h"
#include "Store.h"

namespace clutch::scores {

class PublicBoard {
  public:
    PublicBoard(Store& store, Ranking& ranking) : store_(store), ranking_(ranking) {}

    // Up to count players from the 0-based public position offset on, best first.
    std::vector<RankEntry> page(int64_t offset, int count);
    // A player's public rank; for a player kept off the board, the rank it would have on it.
    RankOf rankOf(int64_t seq, int64_t storedPoints);

  private:
    Store& store_;
    Ranking& ranking_;
};

} // namespace clutch::scores
