// The SQLite store: the database opened and migrated, the writer that groups the writes into
// commits, the checkpoints and the answers (the players' reads and writes: SqlitePlayers.cpp).
#include "SqliteStore.h"

#include "SqliteConn.h"

#include <pthread.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

#include "clutch_scores/PublicId.h"

namespace clutch::scores {

using namespace sqlite;

namespace {

// Each step brings the schema from version i to i + 1; a database is migrated at open.
constexpr std::array kMigrations = {
    // 1: the players. seq is the order of registration (AUTOINCREMENT: never reused), id the secret
    // player id, the counters the running totals reported by the game; times are milliseconds.
    R"sql(
CREATE TABLE players (
    seq        INTEGER PRIMARY KEY AUTOINCREMENT,
    id         TEXT    NOT NULL UNIQUE,
    name       TEXT    NOT NULL,
    points     INTEGER NOT NULL DEFAULT 0,
    presses    INTEGER NOT NULL DEFAULT 0,
    eggs       INTEGER NOT NULL DEFAULT 0,
    videos     INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
)sql",
    // 2: a score post far above what the game allows for the account's age is kept, but held off
    // the public board.
    R"sql(
ALTER TABLE players ADD COLUMN held INTEGER NOT NULL DEFAULT 0;
CREATE INDEX players_off_board ON players (seq) WHERE held <> 0;
)sql",
    // 3: moderation. The public id (what the leaderboard shows) finds a player; the operator can
    // hide a row; each operator change is written to the audit log.
    R"sql(
ALTER TABLE players ADD COLUMN public_id TEXT NOT NULL DEFAULT '';
ALTER TABLE players ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;
UPDATE players SET public_id = clutch_public_id(id);
CREATE INDEX players_public_id ON players (public_id);
DROP INDEX players_off_board;
CREATE INDEX players_off_board ON players (seq) WHERE held <> 0 OR hidden <> 0;
CREATE TABLE audit (
    at        INTEGER NOT NULL,
    command   TEXT    NOT NULL,
    public_id TEXT    NOT NULL
);
)sql",
};

// Readers wait this long for a lock; in one process only the opening of the file can hold one.
constexpr int kBusyTimeoutMs = 2000;
// The writer waits this long: nothing in this process holds the write lock against it (the
// checkpoints are PASSIVE, and other processes are kept out by the lock file), so only a stranger
// touching the file could make it wait at all.
constexpr int kWriterBusyTimeoutMs = 30000;
// PASSIVE checkpoints run this often, off the write path, so a score post never pays for one; the
// WAL starts over whenever one has caught up with the last commit.
constexpr auto kCheckpointInterval = std::chrono::milliseconds(100);
// After the WAL starts over, its file is cut back to this size. The WAL is started over well
// before it reaches it (below), so under a steady load its file is never cut, only written over.
constexpr int64_t kWalSizeLimitBytes = int64_t{64} << 20;
// The file is read, not mapped: each connection maps the file on its own, so with ten of them a
// mapped size of 64 MiB counted the same pages up to ten times as the server's memory (566 MB
// resident at a million players against 54 MB unmapped), and the reads measured no faster.
constexpr int64_t kMmapBytes = 0;
// Under posts that never pause, a PASSIVE checkpoint never quite catches up with the newest
// commit, and the WAL would grow without end. Past this many frames (4 KiB each, 16 MiB) the
// checkpoints follow each other without a break, each copying what was written during the one
// before, and once few frames are left the writer copies those before its next commit, which
// then starts the WAL over. That pause is short only because the checkpoint thread has already
// synced everything it copied into the database: the writer's copy syncs a handful of pages.
constexpr int kWalRestartFrames = 4096;
// "A handful": the writer's copy of these and its two syncs take about a millisecond.
constexpr int kWriterCopyFrames = 64;
// The writer's page cache, in KiB (as SQLite takes it: negative).
constexpr int kWriterCacheKiB = -32768;
// Writes waiting when a commit starts go into it together, up to this many.
constexpr size_t kMaxGroup = 1024;

const std::string kDetails =
    "SELECT seq, id, name, points, presses, eggs, videos, created_at, held, hidden, public_id FROM players ";

const std::array<std::string, kSqlCount> kStatements = {
    "INSERT INTO players (id, name, points, created_at, updated_at, public_id) VALUES (?1, ?2, ?3, ?4, ?4, "
    "?5) "
    "ON CONFLICT (id) DO NOTHING RETURNING seq",
    "UPDATE players SET name = ?2, points = ?3, updated_at = ?4 WHERE id = ?1 RETURNING seq, created_at, "
    "held",
    "UPDATE players SET name = ?2, points = ?3, updated_at = ?4 WHERE seq = ?5 AND id = ?1 RETURNING seq, "
    "created_at, held",
    "UPDATE players SET presses = ?2, updated_at = ?3 WHERE id = ?1",
    "UPDATE players SET eggs = ?2, updated_at = ?3 WHERE id = ?1",
    "UPDATE players SET videos = videos + 1, updated_at = ?2 WHERE id = ?1",
    "SELECT seq, id, name, points, presses, eggs, videos FROM players WHERE id = ?1",
    "SELECT count(*) FROM players",
    "SELECT seq, points FROM players",
    "SELECT seq, points FROM players WHERE updated_at >= ?1",
    "UPDATE players SET held = ?2 WHERE seq = ?1",
    kDetails + "WHERE public_id = ?1",
    kDetails + "ORDER BY points DESC, seq LIMIT ?1",
    kDetails + "WHERE held <> 0 ORDER BY points DESC, seq LIMIT ?1",
    "UPDATE players SET hidden = ?2, updated_at = ?3 WHERE seq = ?1",
    "UPDATE players SET name = ?2, updated_at = ?3 WHERE seq = ?1",
    "DELETE FROM players WHERE seq = ?1",
    "DELETE FROM players WHERE id = ?1 RETURNING seq",
    "INSERT INTO audit (at, command, public_id) VALUES (?1, ?2, ?3)",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT one",
    "RELEASE one",
    "ROLLBACK TO one",
};

} // namespace

namespace sqlite {

int64_t nowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(sqlite3* db, const char* what) {
    int code = sqlite3_extended_errcode(db);
    std::string msg = std::string(what) + ": " + sqlite3_errmsg(db);
    // Busy or locked means another process holds the file: answer 503 rather than wait.
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) throw Unavailable(msg);
    throw std::runtime_error(msg);
}

} // namespace sqlite

SqliteStore::Conn::Conn(const std::filesystem::path& path, bool prepare) {
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        db = nullptr;
        throw std::runtime_error("cannot open the SQLite database: " + msg);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    exec("PRAGMA journal_mode = WAL");
    // NORMAL in WAL mode: a commit is in the WAL file before the reply, so it survives the
    // process being killed; only an operating-system crash can lose the last commits. With
    // full durability (Durability) the log is synced after each commit all the same, before
    // the writes in it are answered.
    exec("PRAGMA synchronous = NORMAL");
    exec("PRAGMA wal_autocheckpoint = 0");
    exec("PRAGMA journal_size_limit = " + std::to_string(kWalSizeLimitBytes));
    exec("PRAGMA mmap_size = " + std::to_string(kMmapBytes));
    if (prepare) prepareAll();
}

SqliteStore::Conn::~Conn() {
    for (auto* s : stmts) sqlite3_finalize(s);
    sqlite3_close(db);
}

void SqliteStore::Conn::prepareAll() {
    for (size_t i = 0; i < kSqlCount; ++i)
        if (sqlite3_prepare_v3(db, kStatements[i].c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmts[i],
                               nullptr) != SQLITE_OK)
            fail(db, "prepare");
}

void SqliteStore::Conn::exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error("SQLite: " + msg);
    }
}

int SqliteStore::Conn::userVersion() {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    int v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    sqlite3_finalize(s);
    return v;
}

int SqliteStore::schemaVersion() {
    return static_cast<int>(kMigrations.size());
}

SqliteStore::SqliteStore(const std::filesystem::path& path, int readers, Durability durability) {
    std::string lockPath = path.string() + ".lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd_ < 0) throw std::runtime_error("cannot create the lock file beside the database");
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        throw std::runtime_error("another score server is using this database");
    }
    try {
        writer_ = std::make_unique<Conn>(path, false);
        // The writer keeps the pages it walks through in its own cache: the tree's inner pages
        // and the rows most often posted to stay there instead of being read again each time.
        writer_->exec("PRAGMA cache_size = " + std::to_string(kWriterCacheKiB));
        // The migration to version 3 fills in the public ids of the players already there.
        sqlite3_create_function(
            writer_->db, "clutch_public_id", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
            [](sqlite3_context* ctx, int, sqlite3_value** argv) {
                auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
                std::string id =
                    text ? std::string(text, static_cast<size_t>(sqlite3_value_bytes(argv[0]))) : "";
                std::string pub = publicId(id);
                sqlite3_result_text(ctx, pub.c_str(), static_cast<int>(pub.size()), SQLITE_TRANSIENT);
            },
            nullptr, nullptr);
        int version = writer_->userVersion();
        if (version > schemaVersion())
            throw std::runtime_error("the database has schema version " + std::to_string(version) +
                                     ", newer than this server's " + std::to_string(schemaVersion()));
        if (version < schemaVersion()) {
            writer_->exec("BEGIN IMMEDIATE");
            try {
                for (int v = version; v < schemaVersion(); ++v) writer_->exec(kMigrations[v]);
                writer_->exec("PRAGMA user_version = " + std::to_string(schemaVersion()));
                writer_->exec("COMMIT");
            } catch (...) {
                writer_->exec("ROLLBACK");
                throw;
            }
        }
        writer_->prepareAll();
        loadDirectory();
        // Full durability: the log is synced after each commit and before the writes in it are
        // answered, by the answering thread, so that the writer goes on to the next commit while
        // the disk syncs the last (one sync covers every commit made meanwhile). The log exists
        // once the players are read; where it cannot be opened again, SQLite syncs each commit
        // itself (FULL) before the writer hands it on.
        if (durability == Durability::Full) {
            walPath_ = path.string() + "-wal";
            walFd_ = ::open(walPath_.c_str(), O_RDONLY | O_CLOEXEC);
            if (walFd_ < 0) writer_->exec("PRAGMA synchronous = FULL");
        }
        sqlite3_busy_timeout(writer_->db, kWriterBusyTimeoutMs);
        sqlite3_wal_hook(
            writer_->db,
            [](void* self, sqlite3*, const char*, int frames) {
                static_cast<SqliteStore*>(self)->walFrames_ = frames;
                return SQLITE_OK;
            },
            this);
        for (int i = 0; i < std::max(1, readers); ++i) {
            readers_.push_back(std::make_unique<Conn>(path, true));
            readers_.back()->exec("PRAGMA query_only = 1");
            idleReaders_.push_back(readers_.back().get());
        }
        checkpointer_ = std::make_unique<Conn>(path, false);
    } catch (...) {
        readers_.clear();
        writer_.reset();
        if (walFd_ >= 0) ::close(walFd_);
        ::close(lockFd_);
        throw;
    }
    checkpointThread_.start([this] { checkpointLoop(); });
    answerThread_.start([this] { answerLoop(); });
    writerThread_.start([this] { writeLoop(); });
}

SqliteStore::~SqliteStore() {
    // The writer commits what is queued before it ends, and every commit is answered.
    writerThread_.stop();
    answerThread_.stop();
    checkpointThread_.stop();
    checkpointer_.reset();
    readers_.clear();
    // The last connection to close checkpoints the WAL into the database and removes it.
    sqlite3_wal_checkpoint_v2(writer_->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    writer_.reset();
    if (walFd_ >= 0) ::close(walFd_);
    ::close(lockFd_);
}

namespace {

// Syncs the connection's database file through SQLite's own handle (a second descriptor of the
// file, once closed, would drop the process's locks on it).
void syncDatabaseFile(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
        file->pMethods)
        file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
}

} // namespace

void SqliteStore::checkpointLoop() {
    pthread_setname_np(pthread_self(), "sqlite-checkpt");
    auto lock = checkpointThread_.lock();
    bool behind = false;
    int copiedBefore = 0;
    while (checkpointThread_.sleepFor(lock, behind ? std::chrono::milliseconds(0) : kCheckpointInterval)) {
        // The writer has been handed the last frames: it copies them before its next transaction,
        // however long the one it is in takes. Until it has, a checkpoint here would only contend
        // with its one.
        if (writerCheckpoint_) {
            while (checkpointThread_.waitFor(lock, kCheckpointInterval, [this] {
                return !writerCheckpoint_;
            }) && writerCheckpoint_) {
                // No commit is coming to take them: with the writer idle, the next checkpoint
                // here catches up on its own.
                if (writerIdle_ && writerCheckpoint_.exchange(false)) break;
            }
            if (checkpointThread_.stopping()) break;
        }
        // PASSIVE never waits for the writer or the readers, and never makes them wait: it copies
        // what it can and pays for the copying and the disk syncs here. Once it has copied every
        // frame, the next commit starts the WAL over.
        int logFrames = 0, copied = 0;
        lock.unlock();
        int rc = sqlite3_wal_checkpoint_v2(checkpointer_->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames,
                                           &copied);
        // A checkpoint that copies every frame syncs the database itself; one that falls short
        // does not, and the pages it wrote would wait for the one that finally catches up, a
        // sync of everything copied since the WAL started over. Synced here they never reach it.
        // The frame counts it reports are those of the WAL when it began; the writer's count is
        // the one now. A reader that keeps an old snapshot holds every checkpoint back at its
        // frame: then nothing is copied, and nothing needs a sync or another try straight away.
        int frames = walFrames_;
        bool caughtUp = rc != SQLITE_OK || copied >= frames;
        bool progressed = rc == SQLITE_OK && copied != copiedBefore;
        if (rc == SQLITE_OK) copiedBefore = copied;
        if (!caughtUp && progressed) syncDatabaseFile(checkpointer_->db);
        lock.lock();
        bool large = rc == SQLITE_OK && frames > kWalRestartFrames;
        behind = large && !caughtUp && progressed;
        // The WAL starts over only at a transaction that begins with every frame copied, which the
        // writer's next one does not when it has begun already, or when more commits come before
        // it. So the writer is handed the copy even when nothing is left: the transaction it is
        // in (a large one takes long) will have added frames by then. Writes faster than these
        // checkpoints can follow never leave only a handful behind: past twice the restart size
        // the writer copies what is left, however much, rather than let the WAL grow.
        if (large && (walFrames_ - copied <= kWriterCopyFrames || frames > 2 * kWalRestartFrames))
            writerCheckpoint_ = true;
    }
}

// The one writer: takes every write waiting, runs each in a savepoint of one transaction (a write
// that fails is undone alone) and commits them together; the answering thread answers each after
// that commit, once it is on the disk.
void SqliteStore::writeLoop() {
    pthread_setname_np(pthread_self(), "sqlite-writer");
    for (;;) {
        CommittedGroup group;
        {
            auto lock = writerThread_.lock();
            writerIdle_ = true;
            writerThread_.wait(lock, [this] { return !writes_.empty(); });
            writerIdle_ = false;
            if (writes_.empty()) {
                writerDone_ = true;
                return;
            }
            size_t n = std::min(writes_.size(), kMaxGroup);
            group.jobs.assign(std::make_move_iterator(writes_.begin()),
                              std::make_move_iterator(writes_.begin() + n));
            writes_.erase(writes_.begin(), writes_.begin() + static_cast<std::ptrdiff_t>(n));
        }
        bool restart = writerCheckpoint_.exchange(false);
        if (restart)
            sqlite3_wal_checkpoint_v2(writer_->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        group.errors.resize(group.jobs.size());
        try {
            if (logLost_) throw std::runtime_error("the database's log could not be synced to the disk");
            Use(*writer_, kBegin).run();
            for (size_t i = 0; i < group.jobs.size(); ++i) {
                Use(*writer_, kSavepoint).run();
                try {
                    group.jobs[i].run(*writer_);
                    Use(*writer_, kRelease).run();
                } catch (...) {
                    group.errors[i] = std::current_exception();
                    Use(*writer_, kRollbackTo).run();
                    Use(*writer_, kRelease).run();
                }
            }
            Use(*writer_, kCommit).run();
        } catch (...) {
            group.commitError = std::current_exception();
            if (!sqlite3_get_autocommit(writer_->db))
                sqlite3_exec(writer_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        {
            auto lock = answerThread_.lock();
            committed_.push_back(std::move(group));
        }
        answerThread_.wake();
        if (restart) {
            // The checkpoint thread waits for this commit, which started the WAL over.
            { auto lock = checkpointThread_.lock(); }
            checkpointThread_.wake();
        }
    }
}

// Syncs the log's file: every commit written to it so far is on the disk once this returns.
void SqliteStore::syncLog() {
    // The log is only ever cut short while the server runs, never removed; were it all the same
    // (someone else's hand), the file SQLite writes is the one at its path again.
    struct stat st {};
    if (::fstat(walFd_, &st) == 0 && st.st_nlink == 0) {
        int fd = ::open(walPath_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(walFd_);
            walFd_ = fd;
        }
    }
    if (::fdatasync(walFd_) != 0) logLost_ = true;
}

void SqliteStore::answerLoop() {
    pthread_setname_np(pthread_self(), "sqlite-answers");
    std::vector<CommittedGroup> groups;
    for (;;) {
        {
            auto lock = answerThread_.lock();
            answerThread_.wait(lock, [this] { return !committed_.empty(); });
            if (committed_.empty()) return;
            groups.swap(committed_);
        }
        if (walFd_ >= 0) syncLog();
        // A sync that failed leaves the commits in the database but perhaps not on the disk:
        // none of them is acknowledged.
        std::exception_ptr lost;
        if (logLost_)
            lost = std::make_exception_ptr(
                std::runtime_error("the database's log could not be synced to the disk"));
        for (auto& group : groups)
            for (size_t i = 0; i < group.jobs.size(); ++i)
                group.jobs[i].done(lost ? lost : group.commitError ? group.commitError : group.errors[i]);
        groups.clear();
    }
}

void SqliteStore::write(std::function<void(Conn&)> run, std::function<void(std::exception_ptr)> done) {
    {
        auto lock = writerThread_.lock();
        if (!writerDone_) {
            writes_.push_back({std::move(run), std::move(done)});
            run = nullptr;
        }
    }
    // A write that comes after the writer has ended (one an answer made as the store closed).
    if (run) return done(std::make_exception_ptr(Unavailable("the database is closing")));
    writerThread_.wake();
}

void SqliteStore::loadDirectory() {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(writer_->db, "SELECT seq, id, name, points, held, hidden FROM players", -1, &s,
                           nullptr) != SQLITE_OK)
        fail(writer_->db, "prepare");
    auto text = [s](int col) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
    };
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        directory_.put({sqlite3_column_int64(s, 0), text(1), text(2), sqlite3_column_int64(s, 3),
                        sqlite3_column_int(s, 4) != 0, sqlite3_column_int(s, 5) != 0});
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) fail(writer_->db, "loading the players");
}

SqliteStore::Lease SqliteStore::reader() {
    std::unique_lock lock(readerMutex_);
    readerFree_.wait(lock, [this] { return !idleReaders_.empty(); });
    Conn* c = idleReaders_.back();
    idleReaders_.pop_back();
    return Lease(*this, c);
}

} // namespace clutch::scores
