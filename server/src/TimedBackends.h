// The store and the ranking with every call timed into the metrics: the same objects, seen through
// a thin layer that measures each call on its way through.
#pragma once

#include "Metrics.h"
#include "Ranking.h"
#include "Store.h"

namespace clutch::scores {

namespace detail {
// Runs f, and tells the metrics how long it took (also when it throws).
template <class F>
auto timedCall(Metrics& metrics, std::string_view backend, std::string_view operation, F&& f) {
    // The clock is read in a destructor, which runs however f leaves. The result of f is built
    // before done is destroyed, so building it is part of the measured time.
    struct Done {
        Metrics& m;
        // Views, not copies: the text behind both names has to live until the call ends, as string
        // literals do.
        std::string_view backend, op;
        std::chrono::steady_clock::time_point started;
        ~Done() { m.backendCall(backend, op, std::chrono::steady_clock::now() - started); }
    } done{metrics, backend, operation, std::chrono::steady_clock::now()};
    // The plain auto return type hands the result back by value; if f returned a reference, the
    // caller would get a copy of what it refers to.
    return f();
}
} // namespace detail

// Wraps another Store and hands on its arguments, results and exceptions unchanged. Blocking calls
// go through timed(); createThen and updateThen measure themselves, since their answer arrives
// through a callback. Methods that go straight to inner_ leave no sample.
class TimedStore : public Store {
  private:
    // Files the sample under "database" and the given operation. f has finished when this returns,
    // so the lambdas below can capture their arguments by reference.
    template <class F> auto timed(std::string_view operation, F&& f) {
        return detail::timedCall(metrics_, "database", operation, std::forward<F>(f));
    }

  public:
    // Keeps references to both objects, so the inner store and the metrics must outlive this
    // wrapper.
    TimedStore(Store& inner, Metrics& metrics) : inner_(inner), metrics_(metrics) {}

    std::optional<int64_t> create(const NewPlayer& p) override {
        return timed("create", [&] { return inner_.create(p); });
    }
    std::optional<Posted> update(const std::string& id, const std::string& name, int64_t points,
                                 const HoldRule& hold = {}) override {
        return timed("update", [&] { return inner_.update(id, name, points, hold); });
    }
    void createThen(const NewPlayer& p, CreatedThen done) override {
        // timed() would stop its clock when this call returns, not when the answer comes. The
        // start time is captured while the arguments are evaluated, before the inner call begins.
        // The callback holds this, so the wrapper must still exist when it runs.
        inner_.createThen(p, [this, done = std::move(done), started = std::chrono::steady_clock::now()](
                                 std::optional<int64_t> seq, std::exception_ptr error) {
            // Recorded before done runs, so the caller's own follow-up is not counted. A failed
            // call, with error set, is recorded like a successful one, and under the same
            // operation as the blocking create().
            metrics_.backendCall("database", "create", std::chrono::steady_clock::now() - started);
            done(seq, error);
        });
    }
    void updateThen(const std::string& id, const std::string& name, int64_t points, const HoldRule& hold,
                    PostedThen done) override {
        // The same scheme as createThen, sharing "update" with the blocking call. The id, name and
        // hold go on as references: the wrapper makes no copies that would keep them alive for the
        // inner store.
        inner_.updateThen(id, name, points, hold,
                          [this, done = std::move(done), started = std::chrono::steady_clock::now()](
                              std::optional<Posted> posted, std::exception_ptr error) {
                              metrics_.backendCall("database", "update",
                                                   std::chrono::steady_clock::now() - started);
                              done(posted, error);
                          });
    }
    bool answersWithoutWaiting() const override { return inner_.answersWithoutWaiting(); }
    bool appendBoardRows(const std::vector<RankEntry>& rows, std::string& out) override {
        // Passed through unmeasured, so board rows written this way do not show in the database
        // timings.
        return inner_.appendBoardRows(rows, out);
    }
    std::vector<PlayerKey> offBoard() override {
        return timed("off_board", [&] { return inner_.offBoard(); });
    }
    std::vector<PlayerDetails> byPublicId(const std::string& id) override {
        return timed("by_public_id", [&] { return inner_.byPublicId(id); });
    }
    std::vector<PlayerDetails> top(int64_t count, bool heldOnly) override {
        return timed("top", [&] { return inner_.top(count, heldOnly); });
    }
    bool setHidden(int64_t seq, bool hidden) override {
        return timed("set_hidden", [&] { return inner_.setHidden(seq, hidden); });
    }
    bool rename(int64_t seq, const std::string& name) override {
        return timed("rename", [&] { return inner_.rename(seq, name); });
    }
    bool remove(int64_t seq) override {
        return timed("remove", [&] { return inner_.remove(seq); });
    }
    std::optional<int64_t> removeById(const std::string& id) override {
        // Shares the "remove" operation with the removal by seq, so the timings of the two cannot
        // be told apart.
        return timed("remove", [&] { return inner_.removeById(id); });
    }
    void audit(const std::string& command, const std::string& publicId) override {
        // The inner call has no result, so the 0 is a filler that is dropped here; an exception
        // still reaches the caller.
        timed("audit", [&] {
            inner_.audit(command, publicId);
            return 0;
        });
    }
    std::optional<PlayerKey> find(const std::string& id) override {
        return timed("find", [&] { return inner_.find(id); });
    }
    std::vector<std::optional<PlayerKey>> findMany(const std::vector<std::string>& ids) override {
        return timed("find_many", [&] { return inner_.findMany(ids); });
    }
    bool setCounter(const std::string& id, Counter counter, int64_t value) override {
        return timed("set_counter", [&] { return inner_.setCounter(id, counter, value); });
    }
    bool addVideo(const std::string& id) override {
        return timed("add_video", [&] { return inner_.addVideo(id); });
    }
    std::vector<BoardName> names(const std::vector<int64_t>& seqs) override {
        return timed("names", [&] { return inner_.names(seqs); });
    }
    std::optional<PlayerRecord> record(const std::string& id) override {
        return timed("record", [&] { return inner_.record(id); });
    }
    int64_t count() override {
        return timed("count", [&] { return inner_.count(); });
    }
    // The scans, the clock, the bulk insert and readerUrl are forwarded without a sample; a long
    // scan therefore does not distort the timings of the short calls.
    void scan(const Batch& batch) override { inner_.scan(batch); }
    int64_t clockMillis() override { return inner_.clockMillis(); }
    void scanChangedSince(int64_t millis, const Batch& batch) override {
        inner_.scanChangedSince(millis, batch);
    }
    void insertMany(const std::vector<NewPlayer>& players) override { inner_.insertMany(players); }
    std::string readerUrl() const override { return inner_.readerUrl(); }
    void ping() override {
        timed("ping", [&] {
            inner_.ping();
            return 0;
        });
    }

  private:
    Store& inner_;
    Metrics& metrics_;
};

// Only a shared ranking (Redis) is timed: the in-process one answers from memory.
class TimedRanking : public Ranking {
  private:
    // The counterpart of TimedStore's timed(), filed under "redis", which keeps a "remove" or
    // "ping" here apart from the database's.
    template <class F> auto timed(std::string_view operation, F&& f) {
        return detail::timedCall(metrics_, "redis", operation, std::forward<F>(f));
    }

  public:
    TimedRanking(Ranking& inner, Metrics& metrics) : inner_(inner), metrics_(metrics) {}

    void set(int64_t seq, int64_t points) override {
        timed("set", [&] {
            inner_.set(seq, points);
            return 0;
        });
    }
    void remove(int64_t seq) override {
        timed("remove", [&] {
            inner_.remove(seq);
            return 0;
        });
    }
    RankOf rankOf(int64_t seq, int64_t storedPoints) override {
        return timed("rank_of", [&] { return inner_.rankOf(seq, storedPoints); });
    }
    std::vector<RankEntry> page(int64_t offset, int count) override {
        return timed("page", [&] { return inner_.page(offset, count); });
    }
    // One sample for the whole batch: asking for 50 players counts as one call, so its time is not
    // a time per player. The same holds for pages().
    std::vector<RankOf> rankOfMany(const std::vector<PlayerKey>& players) override {
        return timed("rank_of_many", [&] { return inner_.rankOfMany(players); });
    }
    std::vector<std::vector<RankEntry>> pages(const std::vector<PageAsk>& asks) override {
        return timed("pages", [&] { return inner_.pages(asks); });
    }
    // Not timed, and the store is handed on just as the caller gave it.
    int64_t rebuild(Store& store) override { return inner_.rebuild(store); }
    void ping() override {
        timed("ping", [&] {
            inner_.ping();
            return 0;
        });
    }
    void noticeChanges() override { inner_.noticeChanges(); }
    std::optional<uint64_t> changeMark() override { return inner_.changeMark(); }
    bool unchangedSince(uint64_t mark) override { return inner_.unchangedSince(mark); }
    bool sharedWithOthers() const override { return inner_.sharedWithOthers(); }
    bool inProcess() const override { return inner_.inProcess(); }
    // Gives out the inner ranking's own pointer, so what is done through it bypasses this wrapper.
    NameCache* nameCache() override { return inner_.nameCache(); }
    bool namesCurrent() override { return inner_.namesCurrent(); }
    std::string readerUrl() const override { return inner_.readerUrl(); }

  private:
    Ranking& inner_;
    Metrics& metrics_;
};

} // namespace clutch::scores
