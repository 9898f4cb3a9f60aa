// The public board.
#include "PublicBoard.h"

#include <algorithm>
#include <unordered_set>

namespace clutch::scores {

namespace {
// The ranking's order: more points first, then the player who registered first.
bool ranksBefore(const PlayerKey& a, int64_t points, int64_t seq) {
    return a.points > points || (a.points == points && a.seq < seq);
}
} // namespace

std::vector<PlayerKey> PublicBoard::offBoard() {
    if (store_.answersWithoutWaiting() || !ranking_.sharedWithOthers()) return store_.offBoard();
    {
        std::lock_guard lock(keptMutex_);
        if (keptMark_ && ranking_.unchangedSince(*keptMark_)) return kept_;
    }
    // Taken before the read: a change that lands meanwhile leaves the list marked older than it is.
    std::optional<uint64_t> mark = ranking_.changeMark();
    std::vector<PlayerKey> off = store_.offBoard();
    if (mark) {
        std::lock_guard lock(keptMutex_);
        keptMark_ = mark;
        kept_ = off;
    }
    return off;
}

std::vector<RankEntry> PublicBoard::page(int64_t offset, int count) {
    std::vector<PlayerKey> off = offBoard();
    if (off.empty()) return ranking_.page(offset, count);
    std::unordered_set<int64_t> offSeqs;
    for (const auto& k : off) offSeqs.insert(k.seq);
    // The page starts at the ranking's position start where the public positions before it are
    // offset: start = offset + the players off the board ranked before it. Found by going
    // forward from offset (each step only moves past more of them, so at most one step each).
    const int wanted = count + static_cast<int>(off.size());
    int64_t start = offset;
    std::vector<RankEntry> rows;
    for (;;) {
        rows = ranking_.page(start, wanted);
        if (rows.empty()) return rows;
        auto before = std::count_if(off.begin(), off.end(), [&](const PlayerKey& k) {
            return ranksBefore(k, rows.front().points, rows.front().seq);
        });
        if (offset + before == start) break;
        start = offset + before;
    }
    std::vector<RankEntry> out;
    for (const auto& e : rows) {
        if (static_cast<int>(out.size()) == count) break;
        if (!offSeqs.count(e.seq)) out.push_back(e);
    }
    return out;
}

RankOf PublicBoard::rankOf(int64_t seq, int64_t storedPoints) {
    RankOf r = ranking_.rankOf(seq, storedPoints);
    std::vector<PlayerKey> off = offBoard();
    r.rank -= std::count_if(off.begin(), off.end(), [&](const PlayerKey& k) {
        return k.seq != seq && ranksBefore(k, r.points, seq);
    });
    return r;
}

} // namespace clutch::scores
