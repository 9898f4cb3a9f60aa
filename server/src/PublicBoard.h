// The board as the public sees it: the ranking without the players kept off it (posts held by
// the plausibility bound or hidden). Those are expected to be few: each page or rank leaves them out.
#pragma once

#include <mutex>
#include <optional>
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
    // The same for many pages (of count rows each) and many players (seq and stored points) at
    // once: the answers in the order asked.
    std::vector<std::vector<RankEntry>> pages(const std::vector<int64_t>& offsets, int count);
    std::vector<RankOf> ranksOf(const std::vector<PlayerKey>& players);

  private:
    // The players off the board. From a database that keeps no players in memory they are kept
    // here between changes to the ranks (every post, hold and hide is one, heard of by every
    // instance), so a rank or a page asks the database for them only after one.
    std::vector<PlayerKey> offBoard();

    Store& store_;
    Ranking& ranking_;
    std::mutex keptMutex_;
    std::optional<uint64_t> keptMark_; // the ranking's mark when kept; none: nothing kept
    std::vector<PlayerKey> kept_;
};

} // namespace clutch::scores
