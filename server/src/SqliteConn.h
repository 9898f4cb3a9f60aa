// What the SQLite store's two files share (SqliteStore.cpp: the database opened, migrated and
// written by its threads; SqlitePlayers.cpp: the players' reads and writes): the prepared
// statements by name, one connection with them prepared, a reader connection lent, and a
// statement in use.
#pragma once

#include "SqliteStore.h"

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace clutch::scores {

namespace sqlite {

// The prepared statements of every connection, by what they do.
enum Sql {
    kCreate,
    kUpdate,
    kUpdateBySeq,
    kSetPresses,
    kSetEggs,
    kAddVideo,
    kRecord,
    kCount,
    kScan,
    kChanged,
    kSetHeld,
    kByPublicId,
    kTop,
    kTopHeld,
    kSetHidden,
    kRename,
    kRemove,
    kRemoveById,
    kAudit,
    kBegin,
    kCommit,
    kRollback,
    kSavepoint,
    kRelease,
    kRollbackTo,
    kSqlCount
};

// The database's times: milliseconds since the epoch.
int64_t nowMillis();

// Throws the connection's last error; busy or locked (another process holds the file) as
// Unavailable.
[[noreturn]] void fail(sqlite3* db, const char* what);

} // namespace sqlite

struct SqliteStore::Conn {
    sqlite3* db = nullptr;
    std::array<sqlite3_stmt*, sqlite::kSqlCount> stmts{};

    Conn(const std::filesystem::path& path, bool prepare);
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    void prepareAll();
    void exec(const std::string& sql);
    int userVersion();
};

// A reader connection lent for one read: back among the idle ones when the lease ends.
class SqliteStore::Lease {
  public:
    Lease(SqliteStore& store, Conn* c) : store_(store), c_(c) {}
    ~Lease() {
        {
            std::lock_guard lock(store_.readerMutex_);
            store_.idleReaders_.push_back(c_);
        }
        store_.readerFree_.notify_one();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Conn& operator*() const { return *c_; }

  private:
    SqliteStore& store_;
    Conn* c_;
};

namespace sqlite {

// A prepared statement in use: bound by the caller, reset and unbound when the scope ends.
class Use {
  public:
    Use(SqliteStore::Conn& c, Sql which) : db_(c.db), s_(c.stmts[which]) {}
    ~Use() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& text(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Use& num(int i, int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    // True for a row, false when done; throws on an error.
    bool step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, "statement");
    }
    void run() {
        while (step()) {
        }
    }
    int64_t num(int col) const { return sqlite3_column_int64(s_, col); }
    std::string text(int col) const {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
    }
    int changes() const { return sqlite3_changes(db_); }

  private:
    sqlite3* db_;
    sqlite3_stmt* s_;
};

} // namespace sqlite

} // namespace clutch::scores
