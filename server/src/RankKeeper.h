// Keeps the shared Redis ranks in step with the database, which is the truth: rank updates that
// did not reach Redis are retried from a repair queue, players changed just before this instance
// started are re-applied, a set that has lost players (or all of them, as a Redis restarted
// empty has) is rebuilt in the background, and now and then every player is compared.
#pragma once

#include <clutch/BackgroundWorker.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "RedisRanking.h"
#include "Store.h"

namespace clutch::scores {

class RankKeeper {
  public:
    struct Options {
        std::chrono::milliseconds repairInterval{200};
        // How often the set's size is compared with the database's count (a count of every player).
        std::chrono::milliseconds checkInterval{10000};
        // Players changed this long before the start are re-applied (the writes an instance killed
        // between its commit and its rank update left behind).
        std::chrono::milliseconds recentAtStart{60000};
        // How often every player's rank is compared with the database (a read of both in full:
        // 16 bytes a player in memory while it runs); 0: never.
        std::chrono::milliseconds auditInterval{std::chrono::hours(1)};
    };
    using PlayerLock = std::function<std::mutex&(const std::string&)>;

    // lock is held around each repair, as the posts for that player hold it around theirs.
    RankKeeper(Store& store, RedisRanking& ranking, PlayerLock lock, Options options);
    RankKeeper(Store& store, RedisRanking& ranking, PlayerLock lock)
        : RankKeeper(store, ranking, lock, Options{}) {}
    ~RankKeeper();

    // A committed write whose rank update failed: retried until Redis takes it.
    void failed(const std::string& pid);
    // Empty when the ranks are whole; else what is being repaired.
    std::string degraded();
    size_t pending();
    // Ranks set again from the database so far (failed updates and drift), and rebuilds of the set.
    uint64_t repairs() const { return repairs_.load(std::memory_order_relaxed); }
    uint64_t rebuilds() const { return rebuilds_.load(std::memory_order_relaxed); }

    RankKeeper(const RankKeeper&) = delete;
    RankKeeper& operator=(const RankKeeper&) = delete;

  private:
    void loop();
    void repairQueued();
    void check(bool& mismatchedBefore);
    void settleRecent(int64_t sinceMillis);
    void audit();
    bool rebuild(); // false: it failed

    Store& store_;
    RedisRanking& ranking_;
    PlayerLock lock_;
    Options options_;
    std::set<std::string> queue_; // under the worker's lock, as are suspects_ and rebuilding_
    // Recently changed players whose rank differed from the database at the last look, with the
    // database's points then: a difference that outlasts a whole check interval is drift.
    std::map<int64_t, int64_t> suspects_;
    std::atomic<uint64_t> repairs_{0}, rebuilds_{0};
    bool rebuilding_ = false;
    BackgroundWorker worker_; // last: it stops before what it uses goes
};

} // namespace clutch::scores
