// The SQLite store: one file, WAL mode, one writer and a pool of readers. Every player's id, name,
// points and place on the public board are also kept in memory (its only writer is this process),
// so looking a player up and naming a page's rows read no database.
#pragma once

#include <clutch/BackgroundWorker.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "PlayerDirectory.h"
#include "Store.h"

struct sqlite3;

namespace clutch::scores {

class SqliteStore : public Store {
  public:
    // Opens (creating or migrating) the database; throws std::runtime_error with the reason.
    // Refuses a database another server holds: the in-process rank index must see every write.
    SqliteStore(const std::filesystem::path& path, int readers, Durability durability = Durability::Full);
    ~SqliteStore() override;

    std::optional<int64_t> create(const NewPlayer& player) override;
    std::optional<Posted> update(const std::string& id, const std::string& name, int64_t points,
                                 const HoldRule& hold = {}) override;
    void createThen(const NewPlayer& player, CreatedThen done) override;
    void updateThen(const std::string& id, const std::string& name, int64_t points, const HoldRule& hold,
                    PostedThen done) override;
    bool answersWithoutWaiting() const override { return true; }
    bool appendBoardRows(const std::vector<RankEntry>& rows, std::string& out) override {
        directory_.appendRows(rows, out);
        return true;
    }
    std::vector<PlayerKey> offBoard() override;
    std::vector<PlayerDetails> byPublicId(const std::string& publicId) override;
    std::vector<PlayerDetails> top(int64_t count, bool heldOnly) override;
    bool setHidden(int64_t seq, bool hidden) override;
    bool rename(int64_t seq, const std::string& name) override;
    bool remove(int64_t seq) override;
    std::optional<int64_t> removeById(const std::string& id) override;
    void audit(const std::string& command, const std::string& publicId) override;
    std::optional<PlayerKey> find(const std::string& id) override;
    bool setCounter(const std::string& id, Counter counter, int64_t value) override;
    bool addVideo(const std::string& id) override;
    std::vector<BoardName> names(const std::vector<int64_t>& seqs) override;
    std::optional<PlayerRecord> record(const std::string& id) override;
    int64_t count() override;
    void scan(const Batch& batch) override;
    int64_t clockMillis() override;
    void scanChangedSince(int64_t millis, const Batch& batch) override;
    void insertMany(const std::vector<NewPlayer>& players) override;
    void ping() override {}

    // The players in memory.
    const PlayerDirectory& directory() const { return directory_; }

    // The schema version this build creates and understands.
    static int schemaVersion();

    struct Conn;

  private:
    class Lease;
    Lease reader();
    void checkpointLoop();
    void writeLoop();
    // Answers the committed groups in the order of their commits, each once the log holds it on
    // the disk (with full durability: one sync for every group committed since the last).
    void answerLoop();
    void syncLog();
    // Queues one write for the writer thread; done gets its error, or null, on the answering
    // thread once its commit is on the disk.
    void write(std::function<void(Conn&)> run, std::function<void(std::exception_ptr)> done);
    // One write, waited for: its value once committed, or its error. committed runs on the
    // answering thread once the write is committed, before the write is answered (the players in
    // memory follow the database there, in the order of the commits).
    template <class T> T written(std::function<T(Conn&)> run, std::function<void(const T&)> committed = {});
    template <class T>
    void writeThen(std::function<T(Conn&)> run, std::function<void(const T&)> committed,
                   std::function<void(T, std::exception_ptr)> done);
    void loadDirectory();
    int64_t seqOf(const std::string& id) const;

    struct WriteJob {
        std::function<void(Conn&)> run;
        std::function<void(std::exception_ptr)> done;
    };
    // One commit's writes, waiting for their answers: each write's own error, or the commit's.
    struct CommittedGroup {
        std::vector<WriteJob> jobs;
        std::vector<std::exception_ptr> errors;
        std::exception_ptr commitError;
    };

    int lockFd_ = -1;
    std::unique_ptr<Conn> writer_;              // used by the writer thread only (and at open and close)
    std::vector<WriteJob> writes_;              // under the writer thread's lock
    bool writerDone_ = false;                   // under the writer thread's lock: it has ended
    std::atomic<bool> writerCheckpoint_{false}; // copy the WAL's last frames before the next commit
    std::atomic<int> walFrames_{0};             // in the WAL after the last commit
    std::atomic<bool> writerIdle_{false};       // waiting for writes
    BackgroundWorker writerThread_;

    // The log (the WAL file) opened again, synced by the answering thread before it answers; -1
    // without full durability.
    std::filesystem::path walPath_;
    int walFd_ = -1;
    // Set once a sync of the log has failed: what was written since may never reach the disk, so
    // every write from then on fails.
    std::atomic<bool> logLost_{false};
    std::vector<CommittedGroup> committed_; // under the answering thread's lock
    BackgroundWorker answerThread_;

    PlayerDirectory directory_;

    std::vector<std::unique_ptr<Conn>> readers_;
    std::vector<Conn*> idleReaders_;
    std::mutex readerMutex_;
    std::condition_variable readerFree_;

    std::unique_ptr<Conn> checkpointer_;
    // Woken by the writer once the commit that starts the WAL over is made.
    BackgroundWorker checkpointThread_;
};

} // namespace clutch::scores
