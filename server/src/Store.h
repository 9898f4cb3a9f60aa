// The durable store of players, and the error a backend raises while it cannot be reached.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "RankIndex.h"

namespace clutch::scores {

// The database or the rank set cannot be reached right now: the request is answered 503 and no
// request waits for it to come back. Backends reconnect by themselves on a later request.
class Unavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// When a commit is answered. Full: once it is on the disk (SQLite: its write-ahead log synced), so a
// power cut loses nothing acknowledged. Normal: once it is in the log file, which survives the
// process being killed but not the operating system going down.
enum class Durability { Full, Normal };

struct PlayerKey {
    int64_t seq = 0; // order of registration, internal: never shown to clients
    int64_t points = 0;
};

struct PlayerRecord {
    int64_t seq = 0;
    std::string id;
    std::string name;
    int64_t points = 0;
    int64_t presses = 0;
    int64_t eggs = 0;
    int64_t videos = 0;
};

struct BoardName {
    int64_t seq = 0;
    std::string id;
    std::string name;
    std::string publicId; // what the leaderboard shows; empty: derive it from id
};

struct NewPlayer {
    std::string id;
    std::string name;
    int64_t points = 0;
};

// Whether a score post is held off the public board: given the account's age (milliseconds
// since it registered) and the points posted.
using HoldRule = std::function<bool(int64_t ageMillis, int64_t points)>;

struct Posted {
    int64_t seq = 0;
    bool held = false; // the points are stored, but off the public board
};

// A player as the operator sees it (moderation).
struct PlayerDetails {
    PlayerRecord record;
    std::string publicId;
    int64_t ageMillis = 0; // since registering
    bool held = false;     // by the plausibility bound
    bool hidden = false;   // by the operator
};

// The play counts a client reports as running totals.
enum class Counter { Presses, Eggs };

class Store {
  public:
    virtual ~Store() = default;

    // Inserts a player; nullopt when the id is taken (the caller draws another).
    virtual std::optional<int64_t> create(const NewPlayer& player) = 0;
    // Sets name and points of a known player, and whether the points are held by the rule (none:
    // never); nullopt when the id is unknown.
    virtual std::optional<Posted> update(const std::string& id, const std::string& name, int64_t points,
                                         const HoldRule& hold = {}) = 0;

    // The same two, answered through done once committed (an error as the exception, the value
    // empty). A store whose writes wait for a commit (a disk sync) answers from its own writer
    // thread, so that the caller's thread need not wait; done must then neither block nor wait
    // for another write. By default they run at once and answer on the caller's thread.
    using CreatedThen = std::function<void(std::optional<int64_t>, std::exception_ptr)>;
    using PostedThen = std::function<void(std::optional<Posted>, std::exception_ptr)>;
    virtual void createThen(const NewPlayer& player, CreatedThen done) {
        std::optional<int64_t> seq;
        std::exception_ptr error;
        try {
            seq = create(player);
        } catch (...) {
            error = std::current_exception();
        }
        done(seq, error);
    }
    virtual void updateThen(const std::string& id, const std::string& name, int64_t points,
                            const HoldRule& hold, PostedThen done) {
        std::optional<Posted> posted;
        std::exception_ptr error;
        try {
            posted = update(id, name, points, hold);
        } catch (...) {
            error = std::current_exception();
        }
        done(posted, error);
    }
    // Whether finding a player and naming a page's rows read memory only, and createThen and
    // updateThen answer from a thread of the store's own: then none of those ever makes the
    // caller wait.
    virtual bool answersWithoutWaiting() const { return false; }
    // Appends a leaderboard page's rows of these ranked players ("PUBLICID;NAME;POINTS;" each, a
    // player it does not have left out) from memory, when it keeps the players there; false when
    // it does not (then names() is the way).
    virtual bool appendBoardRows(const std::vector<RankEntry>& /*rows*/, std::string& /*out*/) {
        return false;
    }
    // The players kept off the public board (held or hidden), in any order.
    virtual std::vector<PlayerKey> offBoard() = 0;
    // The players with this public id (one, but for a collision of 64-bit hashes; none when unknown).
    virtual std::vector<PlayerDetails> byPublicId(const std::string& publicId) = 0;
    // The first count players by points, ties to the first registered; only the held ones if asked.
    virtual std::vector<PlayerDetails> top(int64_t count, bool heldOnly) = 0;
    // Operator changes of one player; false when the player is gone.
    virtual bool setHidden(int64_t seq, bool hidden) = 0;
    virtual bool rename(int64_t seq, const std::string& name) = 0;
    virtual bool remove(int64_t seq) = 0;
    // Deletes the player with this id: its seq, or nullopt when there was none.
    virtual std::optional<int64_t> removeById(const std::string& id) = 0;
    // Appends a line to the audit log of operator changes: now, the command, the public id.
    virtual void audit(const std::string& command, const std::string& publicId) = 0;
    virtual std::optional<PlayerKey> find(const std::string& id) = 0;
    // The same for many ids at once (in one round trip, where the store is a server): each id's
    // player in the order of the ids, nothing for an unknown one.
    virtual std::vector<std::optional<PlayerKey>> findMany(const std::vector<std::string>& ids) {
        std::vector<std::optional<PlayerKey>> out;
        out.reserve(ids.size());
        for (const auto& id : ids) out.push_back(find(id));
        return out;
    }
    // Stores the latest value of a running total; false when the id is unknown.
    virtual bool setCounter(const std::string& id, Counter counter, int64_t value) = 0;
    // Counts one watched video; false when the id is unknown.
    virtual bool addVideo(const std::string& id) = 0;
    // The ids and names of these players, in any order; unknown seqs are left out.
    virtual std::vector<BoardName> names(const std::vector<int64_t>& seqs) = 0;
    virtual std::optional<PlayerRecord> record(const std::string& id) = 0;
    virtual int64_t count() = 0;
    using Batch = std::function<void(const std::vector<PlayerKey>&)>;
    // Every player's seq and points, in batches (the rank rebuild).
    virtual void scan(const Batch& batch) = 0;
    // The database's clock, in milliseconds since 1970, as it stamps changed players.
    virtual int64_t clockMillis() = 0;
    // The players changed at or after that time (a rank rebuild catches up with writes made meanwhile).
    virtual void scanChangedSince(int64_t millis, const Batch& batch) = 0;
    // Many players in one transaction (bench seeding and test fixtures); returns nothing useful
    // about seqs beyond their being in the given order.
    virtual void insertMany(const std::vector<NewPlayer>& players) = 0;
    // Throws Unavailable when the database cannot be reached.
    virtual void ping() = 0;
    // Where a reader on an event loop of its own may find players and names (a PostgreSQL URL, see
    // LoopReads); empty: nowhere.
    virtual std::string readerUrl() const { return {}; }
};

} // namespace clutch::scores
