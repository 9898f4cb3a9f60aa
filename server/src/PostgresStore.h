// The PostgreSQL store: prepared statements over a small pool of connections, each query bounded
// in time, reconnecting by itself after the database restarts.
#pragma once

#include <memory>
#include <string>

#include "Pool.h"
#include "Store.h"

namespace clutch::scores {

class PostgresStore : public Store {
  public:
    // url: a libpq connection URI or conninfo. Creates or migrates the schema (under an advisory
    // lock, so instances starting together take turns). Throws std::runtime_error.
    PostgresStore(const std::string& url, int connections);
    ~PostgresStore() override;

    std::optional<int64_t> create(const NewPlayer& player) override;
    std::optional<Posted> update(const std::string& id, const std::string& name, int64_t points,
                                 const HoldRule& hold = {}) override;
    std::vector<PlayerKey> offBoard() override;
    std::vector<PlayerDetails> byPublicId(const std::string& publicId) override;
    std::vector<PlayerDetails> top(int64_t count, bool heldOnly) override;
    bool setHidden(int64_t seq, bool hidden) override;
    bool rename(int64_t seq, const std::string& name) override;
    bool remove(int64_t seq) override;
    std::optional<int64_t> removeById(const std::string& id) override;
    void audit(const std::string& command, const std::string& publicId) override;
    std::optional<PlayerKey> find(const std::string& id) override;
    std::vector<std::optional<PlayerKey>> findMany(const std::vector<std::string>& ids) override;
    bool setCounter(const std::string& id, Counter counter, int64_t value) override;
    bool addVideo(const std::string& id) override;
    std::vector<BoardName> names(const std::vector<int64_t>& seqs) override;
    std::optional<PlayerRecord> record(const std::string& id) override;
    int64_t count() override;
    void scan(const Batch& batch) override;
    int64_t clockMillis() override;
    void scanChangedSince(int64_t millis, const Batch& batch) override;
    void insertMany(const std::vector<NewPlayer>& players) override;
    void ping() override;

    std::string readerUrl() const override { return url_; }

    static int schemaVersion();
    // Whether an error of this SQLSTATE (null: none given) means the database cannot serve now.
    static bool unavailableState(const char* sqlstate);
    // Array literals of these values, for a parameter of type text[] or bigint[].
    static std::string arrayLiteral(const std::vector<std::string>& values);
    static std::string arrayLiteral(const std::vector<int64_t>& values);

    struct Conn;
    struct Result;

  private:
    Result run(int statement, const std::vector<std::string>& params);
    std::unique_ptr<Conn> connect();
    void migrate();

    std::string url_;
    Pool<Conn> pool_;
};

} // namespace clutch::scores
