// The shared ranking: one Redis sorted set that every instance reads and writes.
#pragma once

#include <string>

#include "Pool.h"
#include "Ranking.h"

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

// The ranks against the database: players in each, and those missing, stale or extra in Redis.
struct RankDrift {
    int64_t stored = 0, ranked = 0, missing = 0, stale = 0, extra = 0;
    bool any() const { return missing || stale || extra; }
};

// Members are the players' seqs, encoded so that Redis's order among equal scores (members in
// reverse byte order, for ZREVRANGE and ZREVRANK) puts the earlier player first. Scores are points.
class RedisRanking : public Ranking {
  public:
    // Throws std::runtime_error for a bad URL or a Redis that does not answer now.
    RedisRanking(const std::string& url, int connections);
    ~RedisRanking() override;

    void set(int64_t seq, int64_t points) override;
    RankOf rankOf(int64_t seq, int64_t storedPoints) override;
    std::vector<RankEntry> page(int64_t offset, int count) override;
    // Builds a fresh set beside the live one, swaps it in (the old one freed in the background),
    // then re-applies the players changed while it ran. Instances keep serving meanwhile.
    int64_t rebuild(Store& store) override;
    void ping() override;
    // Places many players in few round trips.
    void setMany(const std::vector<PlayerKey>& keys);
    // The points of each player in the set, or nothing where it is not there.
    std::vector<std::optional<int64_t>> pointsOf(const std::vector<int64_t>& seqs);
    // Players in the set.
    int64_t size();
    // False when the set was never built or Redis has lost it (restarted empty, flushed).
    bool intact();
    // Compares every ranked player with the database (reads both in full; for the command).
    RankDrift verify(Store& store);
    // Every ranked player in batches, in no particular order (a player may come twice): ZSCAN, a
    // thousand members a call, so Redis serves its other clients between the calls. Returns how
    // many members are no player's (a member this server cannot have written).
    int64_t scanRanks(const Store::Batch& batch);

    struct Conn;

  private:
    std::unique_ptr<Conn> connect();
    std::string sentinelKey() const { return target_.key + ":built"; }

    RedisTarget target_;
    Pool<Conn> pool_;
};

} // namespace clutch::scores
