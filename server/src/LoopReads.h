// Players, names, ranks and pages read from a reactor's own event loop: PostgreSQL (libpq's
// non-blocking calls) and Redis (hiredis's reply reader) spoken to without ever blocking the loop.
// What the loop's connections ask for in one turn of the loop goes out together, as one query (the
// next once the last has answered) and one pipeline, and each answer comes back on the loop's
// thread. A request read this way never leaves its loop.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HttpServer.h"
#include "RankIndex.h"
#include "Ranking.h"
#include "RedisRanking.h"
#include "Store.h"

namespace clutch::scores {

class LoopReads : public LoopLocal {
  public:
    // On the loop's thread, which is the only one that uses it; connects in the background (see
    // ready()). databaseUrl: a libpq URL; redis: where the rank set is.
    // databaseLinks: PostgreSQL connections (each with one query under way at most).
    LoopReads(boost::asio::io_context& io, std::string databaseUrl, const RedisTarget& redis,
              int databaseLinks);
    // Answers every ask still under way as failed (Unavailable).
    ~LoopReads() override;

    // Whether both connections are up. When one is not, it is being made (again, once a moment has
    // passed since the last failure) and the caller reads some other way meanwhile.
    bool ready();

    // From PostgreSQL, in one query with whatever else is asked in the same turn: the player with
    // this id (none asked: empty), the names of these players, the players off the board.
    struct Players {
        std::optional<PlayerKey> found;
        std::vector<BoardName> names; // in seq order; unknown seqs left out
        std::vector<PlayerKey> offBoard;
    };
    using PlayersThen = std::function<void(Players, std::exception_ptr)>;
    void players(const std::string& id, std::vector<int64_t> seqs, bool offBoard, PlayersThen done);

    // From Redis: a player's rank and points (none: the set does not have it); with storedPoints,
    // the player is put back first unless it is there (a set Redis has lost).
    using RankThen = std::function<void(std::optional<RankOf>, std::exception_ptr)>;
    void rankOf(int64_t seq, std::optional<int64_t> storedPoints, RankThen done);
    // Up to count players from the 0-based position offset on, best first.
    using PageThen = std::function<void(std::vector<RankEntry>, std::exception_ptr)>;
    void page(int64_t offset, int count, PageThen done);

    struct PgQueue;
    struct Pg;
    struct Redis;

  private:
    boost::asio::io_context& io_;
    std::unique_ptr<PgQueue> queue_;
    std::vector<std::unique_ptr<Pg>> pgs_;
    std::unique_ptr<Redis> redis_;
};

} // namespace clutch::scores
