// The public board.
#include "PublicBoard.h"

#include <algorithm>

namespace clutch::scores {

namespace {
// The ranking's order: more points first, then the player who registered first.
bool ranksBefore(const PlayerKey& a, int64_t points, int64_t seq) {
    return a.points > points || (a.points == points && a.seq < seq);
}
} // namespace

std::vector<PlayerKey> PublicBoard::offBoard() {
    if (store_.answersWithoutWaiting() || !ranking_.sharedWithOthers()) return store_.offBoard();
    if (auto kept = keptOffBoard()) return std::move(*kept);
    // Taken before the read: a change that lands meanwhile leaves the list marked older than it is.
    std::optional<uint64_t> mark = ranking_.changeMark();
    std::vector<PlayerKey> off = store_.offBoard();
    keepOffBoard(mark, off);
    return off;
}

std::optional<std::vector<PlayerKey>> PublicBoard::keptOffBoard() {
    std::lock_guard lock(keptMutex_);
    if (keptMark_ && ranking_.unchangedSince(*keptMark_)) return kept_;
    return std::nullopt;
}

void PublicBoard::keepOffBoard(std::optional<uint64_t> mark, const std::vector<PlayerKey>& off) {
    if (!mark) return;
    std::lock_guard lock(keptMutex_);
    keptMark_ = mark;
    kept_ = off;
}

bool PublicBoard::pageStarts(int64_t offset, int64_t& start, const std::vector<RankEntry>& rows,
                             const std::vector<PlayerKey>& off) {
    if (rows.empty()) return true;
    auto before = std::count_if(off.begin(), off.end(), [&](const PlayerKey& p) {
        return ranksBefore(p, rows.front().points, rows.front().seq);
    });
    if (offset + before == start) return true;
    start = offset + before;
    return false;
}

std::vector<RankEntry> PublicBoard::publicRows(const std::vector<RankEntry>& rows,
                                               const std::vector<PlayerKey>& off, int count) {
    std::vector<RankEntry> out;
    for (const auto& e : rows) {
        if (static_cast<int>(out.size()) == count) break;
        if (std::none_of(off.begin(), off.end(), [&](const PlayerKey& k) { return k.seq == e.seq; }))
            out.push_back(e);
    }
    return out;
}

RankOf PublicBoard::publicRank(RankOf r, int64_t seq, const std::vector<PlayerKey>& off) {
    r.rank -= std::count_if(off.begin(), off.end(), [&](const PlayerKey& k) {
        return k.seq != seq && ranksBefore(k, r.points, seq);
    });
    return r;
}

std::vector<RankEntry> PublicBoard::page(int64_t offset, int count) {
    return std::move(pages({offset}, count).front());
}

RankOf PublicBoard::rankOf(int64_t seq, int64_t storedPoints) {
    return ranksOf({{seq, storedPoints}}).front();
}

std::vector<std::vector<RankEntry>> PublicBoard::pages(const std::vector<int64_t>& offsets, int count) {
    std::vector<PlayerKey> off = offBoard();
    std::vector<Ranking::PageAsk> asks;
    asks.reserve(offsets.size());
    if (off.empty()) {
        for (int64_t offset : offsets) asks.push_back({offset, count});
        return ranking_.pages(asks);
    }
    // A page starts at the ranking's position start where the public positions before it are
    // offset: start = offset + the players off the board ranked before it. Found by going
    // forward from offset (each step only moves past more of them, so at most one step each);
    // the pages still moving are asked for together.
    const int wanted = count + static_cast<int>(off.size());
    std::vector<int64_t> start = offsets;
    std::vector<std::vector<RankEntry>> rows(offsets.size());
    std::vector<size_t> moving(offsets.size());
    for (size_t i = 0; i < moving.size(); ++i) moving[i] = i;
    while (!moving.empty()) {
        asks.clear();
        for (size_t i : moving) asks.push_back({start[i], wanted});
        std::vector<std::vector<RankEntry>> got = ranking_.pages(asks);
        std::vector<size_t> still;
        for (size_t k = 0; k < moving.size(); ++k) {
            size_t i = moving[k];
            rows[i] = std::move(got[k]);
            if (!pageStarts(offsets[i], start[i], rows[i], off)) still.push_back(i);
        }
        moving = std::move(still);
    }
    for (auto& r : rows) r = publicRows(r, off, count);
    return rows;
}

std::vector<RankOf> PublicBoard::ranksOf(const std::vector<PlayerKey>& players) {
    std::vector<RankOf> ranks = ranking_.rankOfMany(players);
    std::vector<PlayerKey> off = offBoard();
    for (size_t i = 0; i < ranks.size(); ++i) ranks[i] = publicRank(ranks[i], players[i].seq, off);
    return ranks;
}

} // namespace clutch::scores
