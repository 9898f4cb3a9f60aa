// Where ranks and leaderboard pages come from: the in-process index or a Redis sorted set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RankIndex.h"
#include "Store.h"

namespace clutch::scores {

class NameCache;

struct RankOf {
    int64_t rank = 0; // 1 for the top
    int64_t points = 0;
};

class Ranking {
  public:
    virtual ~Ranking() = default;
    // Places a player at these points (a new player, or a move).
    virtual void set(int64_t seq, int64_t points) = 0;
    // Takes a player off (a deleted one); nothing if it is not there.
    virtual void remove(int64_t seq) = 0;
    // The rank of a known player; storedPoints are the database's, for a player the ranking has lost.
    virtual RankOf rankOf(int64_t seq, int64_t storedPoints) = 0;
    // Up to count players from the 0-based position offset on, best first.
    virtual std::vector<RankEntry> page(int64_t offset, int count) = 0;
    // The same two for many players and pages at once (in one round trip, where the ranking is a
    // server): the answers in the order asked.
    virtual std::vector<RankOf> rankOfMany(const std::vector<PlayerKey>& players) {
        std::vector<RankOf> out;
        out.reserve(players.size());
        for (const auto& p : players) out.push_back(rankOf(p.seq, p.points));
        return out;
    }
    struct PageAsk {
        int64_t offset = 0;
        int count = 0;
    };
    virtual std::vector<std::vector<RankEntry>> pages(const std::vector<PageAsk>& asks) {
        std::vector<std::vector<RankEntry>> out;
        out.reserve(asks.size());
        for (const auto& a : asks) out.push_back(page(a.offset, a.count));
        return out;
    }
    // Rebuilds the ranking from every player in the store; returns how many were ranked.
    virtual int64_t rebuild(Store& store) = 0;
    virtual void ping() = 0;
    // Whether its answers come from this process's memory, never waiting for another.
    virtual bool inProcess() const { return false; }

    // Answers made from the ranks may be kept and served again while the ranks have not changed.
    // A ranking only this process changes needs nothing more than the caller's own count of its
    // posts; one shared with other processes has to hear of theirs.
    //
    // Starts listening for changes made by any process (for a shared ranking; nothing otherwise).
    virtual void noticeChanges() {}
    // A mark to keep with an answer about to be read from the ranks; nothing while changes made
    // elsewhere could go unnoticed, and then no answer may be kept.
    virtual std::optional<uint64_t> changeMark() { return 0; }
    // Whether no change has been made, by any process, since the mark was taken.
    virtual bool unchangedSince(uint64_t /*mark*/) { return true; }
    // Whether other processes change the ranks too: then an answer kept from before a change is
    // never served, even while a new one is being made.
    virtual bool sharedWithOthers() const { return false; }
    // Where a reader on an event loop of its own may read ranks and pages (a redis:// URL, see
    // LoopReads); empty: nowhere.
    virtual std::string readerUrl() const { return {}; }
    // The names of leaderboard rows kept between reads of the store, for a ranking that hears of
    // every change to a player (null: none are kept); and whether every change heard of so far has
    // been applied to them, so that they may be served now.
    virtual NameCache* nameCache() { return nullptr; }
    virtual bool namesCurrent() { return false; }
};

} // namespace clutch::scores
