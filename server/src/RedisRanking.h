// The shared ranking: one Redis sorted set that every instance reads and writes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "NameCache.h"
#include "Pool.h"
#include "Ranking.h"

struct redisReply;

namespace clutch::scores {

struct RedisTarget {
    std::string host = "127.0.0.1";
    int port = 6379;
    int db = 0;
    std::string user;
    std::string password;
    std::string key = "clutch:ranks";
};

// redis://[[user]:password@]host[:port][/db][?key=NAME]; nullopt when it is not such a URL.
std::optional<RedisTarget> parseRedisUrl(const std::string& url);

// Members are the players' seqs, encoded so that Redis's order among equal scores (members in
// reverse byte order, for ZREVRANGE and ZREVRANK) puts the earlier player first. Scores are points.
//
// Every change to the set is announced on a channel beside it (the key and ":changed"). An
// instance that keeps answers listens on its own connection and counts each announcement, its
// own among them; while it is not listening (not yet subscribed, the connection lost, until it
// has subscribed again) it keeps nothing.
class RedisRanking : public Ranking {
  public:
    // Throws std::runtime_error for a bad URL or a Redis that does not answer now.
    RedisRanking(const std::string& url, int connections);
    ~RedisRanking() override;

    void set(int64_t seq, int64_t points) override;
    void remove(int64_t seq) override;
    RankOf rankOf(int64_t seq, int64_t storedPoints) override;
    std::vector<RankEntry> page(int64_t offset, int count) override;
    std::vector<RankOf> rankOfMany(const std::vector<PlayerKey>& players) override;
    std::vector<std::vector<RankEntry>> pages(const std::vector<PageAsk>& asks) override;
    // Builds a fresh set beside the live one, swaps it in (the old one freed in the background),
    // then re-applies the players changed while it ran. Instances keep serving meanwhile.
    int64_t rebuild(Store& store) override;
    void ping() override;

    // Subscribes to the announcements on a connection of its own, and waits a moment for the
    // first subscription to be made.
    void noticeChanges() override;
    std::optional<uint64_t> changeMark() override;
    // Also false while anything is left unread on the subscription: an announcement that has
    // reached this host but is not yet counted.
    bool unchangedSince(uint64_t mark) override;
    bool sharedWithOthers() const override { return true; }
    // Whether the announcements are being heard now.
    bool noticing() { return changeMark().has_value(); }
    std::string readerUrl() const override { return url_; }
    // Kept while the announcements are listened to (noticeChanges()).
    NameCache* nameCache() override;
    bool namesCurrent() override;

    // A player's member in the set, and the player of a member (none: not one this server writes).
    static std::string memberOf(int64_t seq);
    static std::optional<int64_t> seqOfMember(std::string_view member);
    // Whether Redis refused a command only for a moment (loading, busy, a failover).
    static bool transientError(std::string_view error);
    // The points of a score as Redis writes it.
    static int64_t pointsOfScore(const char* score);
    // What a new connection sends first: AUTH and SELECT, as the URL asks (none: nothing).
    static std::vector<std::vector<std::string>> setupCommands(const RedisTarget& target);
    // The command that tells every instance of a change to the set: to this player's rank or
    // record (seq), or to any (none).
    static std::vector<std::string> announcement(const RedisTarget& target, std::optional<int64_t> seq = {});
    const RedisTarget& target() const { return target_; }

    // Places many players in few round trips.
    void setMany(const std::vector<PlayerKey>& keys);
    // The points of each player in the set, or nothing where it is not there.
    std::vector<std::optional<int64_t>> pointsOf(const std::vector<int64_t>& seqs);
    // Players in the set.
    int64_t size();
    // False when the set was never built or Redis has lost it (restarted empty, flushed).
    bool intact();
    // Every ranked player in batches, in no particular order (a player may come twice): ZSCAN, a
    // thousand members a call, so Redis serves its other clients between the calls. Returns how
    // many members are no player's (a member this server cannot have written).
    int64_t scanRanks(const Store::Batch& batch);

    struct Conn;

  private:
    std::unique_ptr<Conn> connect();
    std::string sentinelKey() const { return target_.key + ":built"; }
    std::vector<std::string> announcement(std::optional<int64_t> seq = {}) const {
        return announcement(target_, seq);
    }
    void watch();
    bool listen(Conn& conn);
    void forgetNamesOf(const ::redisReply* reply);

    std::string url_;
    RedisTarget target_;
    Pool<Conn> pool_;
    // Moves on by two for every sign of a change; odd while the announcements are not heard.
    std::atomic<uint64_t> mark_{1};
    // The mark once what was read at it has been applied to the names.
    std::atomic<uint64_t> applied_{0};
    // Leaderboard rows' names kept at most (some 100 bytes each).
    static constexpr size_t kKeptNames = 1 << 20;
    NameCache names_{kKeptNames};
    std::atomic<int> watchFd_{-1}; // the subscription's socket, or -1
    int wakeFd_ = -1;              // readable once the watcher is to stop
    std::mutex watchMutex_;
    std::condition_variable subscribed_;
    std::thread watcher_;
};

} // namespace clutch::scores
