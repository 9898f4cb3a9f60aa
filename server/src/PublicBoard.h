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

    // The players off the board as kept from the last read, when no change has been made since;
    // and keeping a list read while the ranks were as they were at the mark.
    std::optional<std::vector<PlayerKey>> keptOffBoard();
    void keepOffBoard(std::optional<uint64_t> mark, const std::vector<PlayerKey>& off);

    // What the public board makes of the ranking's answers, given the players off it:
    // Whether the ranking's rows from start on begin the public page at offset; when not, start is
    // moved to where they would (a step forward; rows: what the ranking had from start on).
    static bool pageStarts(int64_t offset, int64_t& start, const std::vector<RankEntry>& rows,
                           const std::vector<PlayerKey>& off);
    // The page: the first count rows that are on the board.
    static std::vector<RankEntry> publicRows(const std::vector<RankEntry>& rows,
                                             const std::vector<PlayerKey>& off, int count);
    // A player's rank without the players off the board ranked before it.
    static RankOf publicRank(RankOf rank, int64_t seq, const std::vector<PlayerKey>& off);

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
