// The SQLite store's reads and writes of players: each write queued for the writer thread
// (SqliteStore.cpp) and answered once committed, each read on a reader connection of its own.
#include "SqliteStore.h"

#include "SqliteConn.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "clutch_scores/PublicId.h"

namespace clutch::scores {

using namespace sqlite;

namespace {

constexpr int kScanBatch = 10000;

} // namespace

template <class T>
T SqliteStore::written(std::function<T(Conn&)> run, std::function<void(const T&)> committed) {
    // Signalled under its lock, so the writer is done with it before this frame can end.
    struct Wait {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
    } wait;
    T value{};
    write([&](Conn& c) { value = run(c); },
          [&](std::exception_ptr e) {
              if (!e && committed) committed(value);
              std::lock_guard lock(wait.mutex);
              wait.error = e;
              wait.done = true;
              wait.cv.notify_one();
          });
    std::unique_lock lock(wait.mutex);
    wait.cv.wait(lock, [&] { return wait.done; });
    if (wait.error) std::rethrow_exception(wait.error);
    return value;
}

namespace {

std::optional<int64_t> createRow(SqliteStore::Conn& c, const NewPlayer& p) {
    Use q(c, kCreate);
    q.text(1, p.id).text(2, p.name).num(3, p.points).num(4, nowMillis()).text(5, publicId(p.id));
    if (!q.step()) return std::nullopt;
    int64_t seq = q.num(0);
    q.run();
    return seq;
}

// seq: where the players in memory have the id (a row is found by its seq in one look-up, not by
// its id's index and then its seq); 0 when they do not (yet) have it.
std::optional<Posted> updateRow(SqliteStore::Conn& c, const std::string& id, const std::string& name,
                                int64_t points, const HoldRule& hold, int64_t seq) {
    int64_t now = nowMillis();
    Posted posted;
    bool wasHeld = false;
    {
        Use q(c, seq ? kUpdateBySeq : kUpdate);
        q.text(1, id).text(2, name).num(3, points).num(4, now);
        if (seq) q.num(5, seq);
        if (!q.step()) return std::nullopt;
        posted.seq = q.num(0);
        int64_t created = q.num(1);
        wasHeld = q.num(2) != 0;
        q.run();
        posted.held = hold && hold(now - created, points);
    }
    if (posted.held != wasHeld) Use(c, kSetHeld).num(1, posted.seq).num(2, posted.held ? 1 : 0).run();
    return posted;
}

} // namespace

std::optional<int64_t> SqliteStore::create(const NewPlayer& p) {
    return written<std::optional<int64_t>>(
        [&](Conn& c) { return createRow(c, p); },
        [&](const std::optional<int64_t>& seq) {
            if (seq) directory_.put({*seq, p.id, p.name, p.points, false, false});
        });
}

std::optional<Posted> SqliteStore::update(const std::string& id, const std::string& name, int64_t points,
                                          const HoldRule& hold) {
    return written<std::optional<Posted>>(
        [&](Conn& c) { return updateRow(c, id, name, points, hold, seqOf(id)); },
        [&](const std::optional<Posted>& posted) {
            if (posted) directory_.posted(posted->seq, name, points, posted->held);
        });
}

// The write is queued for the writer, and answered from the answering thread once committed
// (synced, with full durability): the caller's thread goes on at once.
template <class T>
void SqliteStore::writeThen(std::function<T(Conn&)> run, std::function<void(const T&)> committed,
                            std::function<void(T, std::exception_ptr)> done) {
    auto value = std::make_shared<T>();
    write([value, run = std::move(run)](Conn& c) { *value = run(c); },
          [value, committed = std::move(committed), done = std::move(done)](std::exception_ptr e) {
              if (!e) committed(*value);
              // What the caller does with its answer must not end the answering thread.
              try {
                  done(e ? T{} : std::move(*value), e);
              } catch (...) {
              }
          });
}

// Where the players in memory have the id. Asked on the writer's thread as it runs a write: the
// writes before it are in memory once answered, which can be after this one runs, so a player made
// in the same commit or one not yet answered is not there (then the row is found by its id), and a
// player deleted in one of them still is (then the row's id no longer matches).
int64_t SqliteStore::seqOf(const std::string& id) const {
    auto key = directory_.find(id);
    return key ? key->seq : 0;
}

void SqliteStore::createThen(const NewPlayer& p, CreatedThen done) {
    writeThen<std::optional<int64_t>>([p](Conn& c) { return createRow(c, p); },
                                      [this, p](const std::optional<int64_t>& seq) {
                                          if (seq)
                                              directory_.put({*seq, p.id, p.name, p.points, false, false});
                                      },
                                      std::move(done));
}

void SqliteStore::updateThen(const std::string& id, const std::string& name, int64_t points,
                             const HoldRule& hold, PostedThen done) {
    writeThen<std::optional<Posted>>(
        [this, id, name, points, hold](Conn& c) { return updateRow(c, id, name, points, hold, seqOf(id)); },
        [this, name, points](const std::optional<Posted>& posted) {
            if (posted) directory_.posted(posted->seq, name, points, posted->held);
        },
        std::move(done));
}

std::vector<PlayerKey> SqliteStore::offBoard() {
    return directory_.offBoard();
}

std::optional<PlayerKey> SqliteStore::find(const std::string& id) {
    return directory_.find(id);
}

bool SqliteStore::setCounter(const std::string& id, Counter counter, int64_t value) {
    return written<bool>([&](Conn& c) {
        Use q(c, counter == Counter::Presses ? kSetPresses : kSetEggs);
        q.text(1, id).num(2, value).num(3, nowMillis());
        q.run();
        return q.changes() > 0;
    });
}

bool SqliteStore::addVideo(const std::string& id) {
    return written<bool>([&](Conn& c) {
        Use q(c, kAddVideo);
        q.text(1, id).num(2, nowMillis());
        q.run();
        return q.changes() > 0;
    });
}

std::vector<BoardName> SqliteStore::names(const std::vector<int64_t>& seqs) {
    return directory_.names(seqs);
}

std::optional<PlayerRecord> SqliteStore::record(const std::string& id) {
    auto lease = reader();
    Use q(*lease, kRecord);
    q.text(1, id);
    if (!q.step()) return std::nullopt;
    return PlayerRecord{q.num(0), q.text(1), q.text(2), q.num(3), q.num(4), q.num(5), q.num(6)};
}

int64_t SqliteStore::count() {
    auto lease = reader();
    Use q(*lease, kCount);
    return q.step() ? q.num(0) : 0;
}

void SqliteStore::scan(const Batch& batch) {
    auto lease = reader();
    Use q(*lease, kScan);
    std::vector<PlayerKey> keys;
    keys.reserve(kScanBatch);
    while (q.step()) {
        keys.push_back({q.num(0), q.num(1)});
        if (keys.size() == kScanBatch) {
            batch(keys);
            keys.clear();
        }
    }
    if (!keys.empty()) batch(keys);
}

int64_t SqliteStore::clockMillis() {
    return nowMillis();
}

void SqliteStore::scanChangedSince(int64_t millis, const Batch& batch) {
    auto lease = reader();
    Use q(*lease, kChanged);
    q.num(1, millis);
    std::vector<PlayerKey> keys;
    while (q.step()) keys.push_back({q.num(0), q.num(1)});
    if (!keys.empty()) batch(keys);
}

void SqliteStore::insertMany(const std::vector<NewPlayer>& players) {
    // The seq each player got (0: its id was taken).
    written<std::vector<int64_t>>(
        [&](Conn& c) {
            int64_t now = nowMillis();
            std::vector<int64_t> seqs;
            seqs.reserve(players.size());
            for (const auto& p : players) {
                Use q(c, kCreate);
                q.text(1, p.id).text(2, p.name).num(3, p.points).num(4, now).text(5, publicId(p.id));
                seqs.push_back(q.step() ? q.num(0) : 0);
                q.run();
            }
            return seqs;
        },
        [&](const std::vector<int64_t>& seqs) {
            for (size_t i = 0; i < seqs.size(); ++i)
                if (seqs[i])
                    directory_.put(
                        {seqs[i], players[i].id, players[i].name, players[i].points, false, false});
        });
}

namespace {

std::vector<PlayerDetails> details(Use& q) {
    std::vector<PlayerDetails> out;
    int64_t now = nowMillis();
    while (q.step())
        out.push_back({PlayerRecord{q.num(0), q.text(1), q.text(2), q.num(3), q.num(4), q.num(5), q.num(6)},
                       q.text(10), now - q.num(7), q.num(8) != 0, q.num(9) != 0});
    return out;
}

} // namespace

std::vector<PlayerDetails> SqliteStore::byPublicId(const std::string& publicId) {
    auto lease = reader();
    Use q(*lease, kByPublicId);
    q.text(1, publicId);
    return details(q);
}

std::vector<PlayerDetails> SqliteStore::top(int64_t count, bool heldOnly) {
    auto lease = reader();
    Use q(*lease, heldOnly ? kTopHeld : kTop);
    q.num(1, count);
    return details(q);
}

bool SqliteStore::setHidden(int64_t seq, bool hidden) {
    return written<bool>(
        [&](Conn& c) {
            Use q(c, kSetHidden);
            q.num(1, seq).num(2, hidden ? 1 : 0).num(3, nowMillis()).run();
            return q.changes() > 0;
        },
        [&](const bool&) { directory_.setHidden(seq, hidden); });
}

bool SqliteStore::rename(int64_t seq, const std::string& name) {
    return written<bool>(
        [&](Conn& c) {
            Use q(c, kRename);
            q.num(1, seq).text(2, name).num(3, nowMillis()).run();
            return q.changes() > 0;
        },
        [&](const bool&) { directory_.rename(seq, name); });
}

bool SqliteStore::remove(int64_t seq) {
    return written<bool>(
        [&](Conn& c) {
            Use q(c, kRemove);
            q.num(1, seq).run();
            return q.changes() > 0;
        },
        [&](const bool&) { directory_.remove(seq); });
}

std::optional<int64_t> SqliteStore::removeById(const std::string& id) {
    return written<std::optional<int64_t>>(
        [&](Conn& c) -> std::optional<int64_t> {
            Use q(c, kRemoveById);
            q.text(1, id);
            if (!q.step()) return std::nullopt;
            int64_t seq = q.num(0);
            q.run();
            return seq;
        },
        [&](const std::optional<int64_t>& seq) {
            if (seq) directory_.remove(*seq);
        });
}

void SqliteStore::audit(const std::string& command, const std::string& publicId) {
    written<bool>([&](Conn& c) {
        Use(c, kAudit).num(1, nowMillis()).text(2, command).text(3, publicId).run();
        return true;
    });
}

} // namespace clutch::scores
