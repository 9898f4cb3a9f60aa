// The SQLite backup.
#include "SqliteBackup.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace clutch::scores {

namespace {

// Long enough for a commit under way to end; the backup itself never waits for the writer.
constexpr int kBusyTimeoutMs = 5000;

struct Db {
    sqlite3* db = nullptr;
    Db(const std::filesystem::path& path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("cannot open " + path.string() + ": " + why);
        }
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
    }
    ~Db() { sqlite3_close(db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    std::string one(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot check the copy: ") + sqlite3_errmsg(db));
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(s, &sqlite3_finalize);
        if (sqlite3_step(s) != SQLITE_ROW)
            throw std::runtime_error(std::string("cannot check the copy: ") + sqlite3_errmsg(db));
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        return text ? text : "";
    }
};

} // namespace

BackupCheck backupSqlite(const std::filesystem::path& source, const std::filesystem::path& target) {
    if (!std::filesystem::exists(source)) throw std::runtime_error("no database at " + source.string());
    std::filesystem::path partial = target;
    partial += ".partial";
    std::filesystem::remove(partial);
    {
        Db from(source, SQLITE_OPEN_READONLY);
        Db to(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_backup* b = sqlite3_backup_init(to.db, "main", from.db, "main");
        if (!b) throw std::runtime_error(std::string("cannot start the backup: ") + sqlite3_errmsg(to.db));
        // Every page in one step: one read transaction, one consistent moment of the database. In
        // steps, each write the server commits between them would start the copy over.
        int rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) {
            std::filesystem::remove(partial);
            throw std::runtime_error(std::string("the backup failed: ") + sqlite3_errstr(rc));
        }
    }
    BackupCheck check;
    {
        Db copy(partial, SQLITE_OPEN_READONLY);
        check.integrity = copy.one("PRAGMA integrity_check");
        check.players = std::stoll(copy.one("SELECT count(*) FROM players"));
    }
    std::filesystem::rename(partial, target);
    return check;
}

} // namespace clutch::scores
