// The PostgreSQL store.
#include "PostgresStore.h"

#include <libpq-fe.h>
#include <poll.h>

#include <array>
#include <chrono>
#include <string_view>
#include <unordered_map>

#include "clutch_scores/PublicId.h"

namespace clutch::scores {

namespace {

using Clock = std::chrono::steady_clock;

// Each step brings the schema from version i to i + 1.
constexpr std::array kMigrations = {
    // 1: the players; seq is the order of registration, id the secret player id.
    R"sql(
CREATE TABLE players (
    seq        BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    id         TEXT        NOT NULL UNIQUE,
    name       TEXT        NOT NULL,
    points     BIGINT      NOT NULL DEFAULT 0,
    presses    BIGINT      NOT NULL DEFAULT 0,
    eggs       BIGINT      NOT NULL DEFAULT 0,
    videos     BIGINT      NOT NULL DEFAULT 0,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    updated_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
)sql",
    // 2: a score post far above what the game allows for the account's age is kept, but held off
    // the public board.
    R"sql(
ALTER TABLE players ADD COLUMN held BOOLEAN NOT NULL DEFAULT false;
CREATE INDEX players_off_board ON players (seq) WHERE held;
)sql",
    // 3: moderation. The public id (what the leaderboard shows) finds a player; the operator can
    // hide a row; each operator change is written to the audit log.
    R"sql(
ALTER TABLE players ADD COLUMN public_id TEXT NOT NULL DEFAULT '';
ALTER TABLE players ADD COLUMN hidden BOOLEAN NOT NULL DEFAULT false;
UPDATE players SET public_id = 'ID_' || left(encode(sha256(convert_to(id, 'UTF8')), 'hex'), 16);
CREATE INDEX players_public_id ON players (public_id);
DROP INDEX players_off_board;
CREATE INDEX players_off_board ON players (seq) WHERE held OR hidden;
CREATE TABLE audit (
    at        TIMESTAMPTZ NOT NULL DEFAULT now(),
    command   TEXT        NOT NULL,
    public_id TEXT        NOT NULL
);
)sql",
};

// Any arbitrary number shared by every instance: the advisory lock that serialises migrations.
constexpr int64_t kMigrationLock = 0x636c75746368; // "clutch"
// A query that has not answered by then is abandoned and its connection closed: a request never
// waits on a database that stopped answering.
constexpr auto kQueryTimeout = std::chrono::milliseconds(2000);
constexpr char kConnectTimeoutSeconds[] = "2";
// Must equal the LIMIT written in the kScan statement. Were it larger, scan() would take a full
// page for the last one and stop early.
constexpr int kScanBatch = 10000;

// Each value is the position of its statement in kStatements and the number in its prepared name,
// so both lists must keep the same order. kSqlCount stays last, as it sizes the array.
enum Sql {
    kCreate,
    kUpdate,
    kFind,
    kSetPresses,
    kSetEggs,
    kAddVideo,
    kNames,
    kRecord,
    kCount,
    kScan,
    kChanged,
    kClock,
    kPing,
    kSetHeld,
    kOffBoard,
    kByPublicId,
    kTop,
    kTopHeld,
    kSetHidden,
    kRename,
    kRemove,
    kRemoveById,
    kAudit,
    kFindMany,
    kSqlCount
};

// params is the number of $n placeholders in the text, and run() must be given as many values. The
// parameter types are left for the server to infer, which is why some statements cast them.
struct Statement {
    const char* sql;
    int params;
};

// details() reads these columns by position, 0 for seq to 10 for public_id, so a column added or
// moved here must be followed there. The age is worked out by the database in milliseconds.
#define CLUTCH_PLAYER_DETAILS                                                                                \
    "SELECT seq, id, name, points, presses, eggs, videos, "                                                  \
    "(extract(epoch FROM now() - created_at) * 1000)::bigint, held::int, hidden::int, public_id FROM "       \
    "players"

constexpr std::array<Statement, kSqlCount> kStatements = {{
    {"INSERT INTO players (id, name, points, public_id) VALUES ($1, $2, $3, $4) ON CONFLICT (id) DO NOTHING "
     "RETURNING seq",
     4},
    {"UPDATE players SET name = $2, points = $3, updated_at = now() WHERE id = $1 "
     "RETURNING seq, (extract(epoch FROM now() - created_at) * 1000)::bigint, held::int",
     3},
    {"SELECT seq, points FROM players WHERE id = $1", 1},
    {"UPDATE players SET presses = $2, updated_at = now() WHERE id = $1", 2},
    {"UPDATE players SET eggs = $2, updated_at = now() WHERE id = $1", 2},
    {"UPDATE players SET videos = videos + 1, updated_at = now() WHERE id = $1", 1},
    {"SELECT seq, id, name, public_id FROM players WHERE seq = ANY($1::bigint[])", 1},
    {"SELECT seq, id, name, points, presses, eggs, videos FROM players WHERE id = $1", 1},
    {"SELECT count(*) FROM players", 0},
    {"SELECT seq, points FROM players WHERE seq > $1 ORDER BY seq LIMIT 10000", 1},
    {"SELECT seq, points FROM players WHERE updated_at >= to_timestamp($1::double precision / 1000)", 1},
    {"SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint", 0},
    {"SELECT 1", 0},
    {"UPDATE players SET held = $2::int::boolean WHERE seq = $1", 2},
    {"SELECT seq, points FROM players WHERE held OR hidden", 0},
    {CLUTCH_PLAYER_DETAILS " WHERE public_id = $1", 1},
    {CLUTCH_PLAYER_DETAILS " ORDER BY points DESC, seq LIMIT $1", 1},
    {CLUTCH_PLAYER_DETAILS " WHERE held ORDER BY points DESC, seq LIMIT $1", 1},
    {"UPDATE players SET hidden = $2::int::boolean, updated_at = now() WHERE seq = $1", 2},
    {"UPDATE players SET name = $2, updated_at = now() WHERE seq = $1", 2},
    {"DELETE FROM players WHERE seq = $1", 1},
    {"DELETE FROM players WHERE id = $1 RETURNING seq", 1},
    {"INSERT INTO audit (command, public_id) VALUES ($1, $2)", 2},
    {"SELECT id, seq, points FROM players WHERE id = ANY($1::text[])", 1},
}};

std::string statementName(int i) {
    return "clutch_" + std::to_string(i);
}

// Connection failures, shutdowns and a server still starting up: the request gets 503.
bool isUnavailableState(const char* sqlstate) {
    if (!sqlstate) return true;
    std::string_view s(sqlstate);
    // Class 08 is connection errors, 57P covers shutdowns and a server not yet accepting
    // connections, 53300 is too many connections, and 25006 is a write refused in a read-only
    // transaction. The prefix is 57P rather than 57, so a cancelled query (57014) is reported as
    // an ordinary error.
    return s.starts_with("08") || s.starts_with("57P") || s == "53300" || s == "25006";
}

int64_t toInt(const char* s) {
    return std::strtoll(s, nullptr, 10);
}

// Replaces libpq's default of printing notices to stderr. The CREATE TABLE IF NOT EXISTS in
// migrate() raises one whenever the table is already there.
void ignoreNotice(void*, const char*) {}

// Later keywords win over what the URL says, earlier ones give way to it: the URL's own
// connect_timeout, if any, is kept.
PGconn* openConnection(const std::string& url) {
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {kConnectTimeoutSeconds, "clutch-scores", url.c_str(), nullptr};
    // The 1 tells libpq to expand dbname, so the whole URL can be passed as that one value.
    PGconn* pg = PQconnectdbParams(keys, values, 1);
    if (pg) PQsetNoticeProcessor(pg, ignoreNotice, nullptr);
    return pg;
}

} // namespace

struct PostgresStore::Conn {
    PGconn* pg = nullptr;
    ~Conn() { PQfinish(pg); }
};

// Owns one PGresult. A moved-from Result has a null pointer, which PQclear ignores, so the rows
// are freed once. The rows do not depend on the connection and can be read after it has gone back
// to the pool.
struct PostgresStore::Result {
    PGresult* r = nullptr;
    explicit Result(PGresult* res) : r(res) {}
    Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
    ~Result() { PQclear(r); }
    int rows() const { return PQntuples(r); }
    // Reads the text form of a number. A boolean column would arrive as t or f and come out as 0,
    // which is why the statements select held::int and hidden::int.
    int64_t num(int row, int col) const { return toInt(PQgetvalue(r, row, col)); }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
    }
    int64_t affected() const { return toInt(PQcmdTuples(r)); }
};

namespace {

// Waits for the whole answer to what was just sent, never past the deadline. Returns the last
// result (nullptr when the connection failed or the deadline passed).
PGresult* awaitResult(PGconn* pg, Clock::time_point deadline) {
    auto waitFor = [&](short events) {
        // The time left is worked out again for each wait, so many short waits together still end
        // at the one deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{PQsocket(pg), events, 0};
        return ::poll(&p, 1, static_cast<int>(left)) > 0;
    };
    // On a non-blocking connection the query may be only partly sent. PQflush gives 1 while bytes
    // remain, and the loop waits for the socket to take more before it starts reading.
    for (;;) {
        int f = PQflush(pg);
        if (f == 0) break;
        if (f < 0 || !waitFor(POLLOUT)) return nullptr;
    }
    PGresult* last = nullptr;
    for (;;) {
        while (PQisBusy(pg)) {
            if (!waitFor(POLLIN) || !PQconsumeInput(pg)) {
                PQclear(last);
                return nullptr;
            }
        }
        // Reading goes on until PQgetResult gives null, because libpq accepts no new command on
        // the connection before that. Each earlier result is freed as the next one replaces it.
        PGresult* r = PQgetResult(pg);
        if (!r) break;
        PQclear(last);
        last = r;
    }
    return last;
}

} // namespace

bool PostgresStore::unavailableState(const char* sqlstate) {
    return isUnavailableState(sqlstate);
}

// Builds the text form of a PostgreSQL array, so a list of any length travels as one parameter.
// The value a"b becomes {"a\"b"}. The quotes also keep commas, braces, empty strings and the word
// NULL as plain text.
std::string PostgresStore::arrayLiteral(const std::vector<std::string>& values) {
    // Each element quoted: a quote or a backslash in it is escaped.
    std::string array = "{";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) array += ',';
        array += '"';
        for (char c : values[i]) {
            if (c == '"' || c == '\\') array += '\\';
            array += c;
        }
        array += '"';
    }
    array += '}';
    return array;
}

std::string PostgresStore::arrayLiteral(const std::vector<int64_t>& values) {
    std::string array = "{";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) array += ',';
        array += std::to_string(values[i]);
    }
    array += '}';
    return array;
}

int PostgresStore::schemaVersion() {
    return static_cast<int>(kMigrations.size());
}

// The pool opens nothing by itself: the first connection is made by ping(), through run().
// Migration has to come before it, since connect() prepares statements that name tables and
// columns the migrations create. At least one slot is asked for, because acquire() on a pool of
// none could only time out.
PostgresStore::PostgresStore(const std::string& url, int connections)
    : url_(url), pool_(static_cast<size_t>(std::max(1, connections)), [this] { return connect(); }) {
    migrate();
    try {
        ping();
    } catch (const Unavailable& e) {
        throw std::runtime_error(std::string("cannot reach PostgreSQL: ") + e.what());
    }
}

PostgresStore::~PostgresStore() = default;

std::unique_ptr<PostgresStore::Conn> PostgresStore::connect() {
    auto c = std::make_unique<Conn>();
    c->pg = openConnection(url_);
    if (!c->pg || PQstatus(c->pg) != CONNECTION_OK)
        throw Unavailable(std::string("cannot connect to PostgreSQL: ") +
                          (c->pg ? PQerrorMessage(c->pg) : ""));
    // Set only after the blocking connect is done. From here on the waiting is left to
    // awaitResult() and its deadline.
    PQsetnonblocking(c->pg, 1);
    // One deadline covers the preparing of all the statements together, not each in turn. The
    // connect before it has its own timeout.
    auto deadline = Clock::now() + kQueryTimeout;
    for (int i = 0; i < kSqlCount; ++i) {
        if (!PQsendPrepare(c->pg, statementName(i).c_str(), kStatements[i].sql, kStatements[i].params,
                           nullptr))
            throw Unavailable("cannot prepare a statement");
        Result r(awaitResult(c->pg, deadline));
        if (!r.r || PQresultStatus(r.r) != PGRES_COMMAND_OK) {
            const char* state = r.r ? PQresultErrorField(r.r, PG_DIAG_SQLSTATE) : nullptr;
            // No answer or an unavailable server is worth another try later, so it is thrown as
            // Unavailable. A statement the server refuses, for instance over a missing column,
            // would be refused again and is thrown as a plain error.
            if (!r.r || isUnavailableState(state)) throw Unavailable("cannot prepare a statement");
            throw std::runtime_error(std::string("PostgreSQL refused a statement: ") +
                                     PQresultErrorField(r.r, PG_DIAG_MESSAGE_PRIMARY));
        }
    }
    return c;
}

void PostgresStore::migrate() {
    // At start, on a plain blocking connection of its own.
    PGconn* pg = openConnection(url_);
    auto done = [&] { PQfinish(pg); };
    if (PQstatus(pg) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(pg);
        done();
        throw std::runtime_error("cannot connect to PostgreSQL: " + msg);
    }
    auto exec = [&](const std::string& sql) {
        Result r(PQexec(pg, sql.c_str()));
        auto st = PQresultStatus(r.r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            throw std::runtime_error("schema migration failed: " +
                                     std::string(PQresultErrorField(r.r, PG_DIAG_MESSAGE_PRIMARY)));
        return r;
    };
    try {
        // Waits here while another instance migrates. The version is read only once the lock is
        // held, so an instance that waited sees the finished schema and runs no step twice. The
        // lock belongs to the session, so closing the connection after an error releases it too.
        exec("SELECT pg_advisory_lock(" + std::to_string(kMigrationLock) + ")");
        exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        Result v = exec("SELECT max(version) FROM schema_version");
        // max() over an empty table gives one row holding null, which stands for version 0, a
        // database with no step applied.
        int version = PQgetisnull(v.r, 0, 0) ? 0 : static_cast<int>(v.num(0, 0));
        if (version > schemaVersion())
            throw std::runtime_error("the database has schema version " + std::to_string(version) +
                                     ", newer than this server's " + std::to_string(schemaVersion()));
        if (version < schemaVersion()) {
            // The steps and the new version number commit together. If a step fails, the
            // connection is closed with the transaction open and the server rolls everything back.
            // From version 1, the loop runs kMigrations[1] and then kMigrations[2].
            exec("BEGIN");
            for (int i = version; i < schemaVersion(); ++i) exec(kMigrations[i]);
            exec("DELETE FROM schema_version");
            exec("INSERT INTO schema_version VALUES (" + std::to_string(schemaVersion()) + ")");
            exec("COMMIT");
        }
        exec("SELECT pg_advisory_unlock(" + std::to_string(kMigrationLock) + ")");
    } catch (...) {
        done();
        throw;
    }
    done();
}

// Runs one prepared statement on a pooled connection and returns its rows. The lease ends with
// this call, so a caller that runs two statements may get a different connection for each, and no
// transaction spans them.
PostgresStore::Result PostgresStore::run(int statement, const std::vector<std::string>& params) {
    auto lease = pool_.acquire();
    PGconn* pg = lease->pg;
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    if (!PQsendQueryPrepared(pg, statementName(statement).c_str(), static_cast<int>(values.size()),
                             values.data(), nullptr, nullptr, 0)) {
        lease.broken();
        throw Unavailable("PostgreSQL connection lost");
    }
    Result r(awaitResult(pg, Clock::now() + kQueryTimeout));
    if (!r.r) {
        // The connection must not be used again: a late answer to this query could be read as the
        // answer to the next one.
        lease.broken();
        throw Unavailable("PostgreSQL did not answer in time");
    }
    auto st = PQresultStatus(r.r);
    if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) return r;
    const char* state = PQresultErrorField(r.r, PG_DIAG_SQLSTATE);
    // Only a failure of the connection or the server closes the connection. After an ordinary SQL
    // error, such as a broken constraint, it goes back to the pool usable.
    if (PQstatus(pg) != CONNECTION_OK || isUnavailableState(state)) {
        lease.broken();
        throw Unavailable("PostgreSQL unavailable");
    }
    // The primary message only: the detail can quote row values, player ids among them.
    const char* primary = PQresultErrorField(r.r, PG_DIAG_MESSAGE_PRIMARY);
    throw std::runtime_error(std::string("PostgreSQL: ") + (primary ? primary : "error"));
}

std::optional<int64_t> PostgresStore::create(const NewPlayer& p) {
    Result r = run(kCreate, {p.id, p.name, std::to_string(p.points), publicId(p.id)});
    // On an id already taken, ON CONFLICT DO NOTHING inserts nothing and returns no row, so the
    // caller gets nullopt and the existing player is left as it was.
    if (r.rows() == 0) return std::nullopt;
    return r.num(0, 0);
}

std::optional<Posted> PostgresStore::update(const std::string& id, const std::string& name, int64_t points,
                                            const HoldRule& hold) {
    Result r = run(kUpdate, {id, name, std::to_string(points)});
    if (r.rows() == 0) return std::nullopt;
    // An empty rule holds nothing. Otherwise the rule gets the account's age in milliseconds, as
    // the database reckons it, and the new points.
    Posted posted{r.num(0, 0), hold && hold(r.num(0, 1), points)};
    // Two posts for one player are never made at once (the service holds the player's lock), so
    // the flag follows the points it was worked out from.
    if (posted.held != (r.num(0, 2) != 0))
        run(kSetHeld, {std::to_string(posted.seq), posted.held ? "1" : "0"});
    return posted;
}

std::vector<PlayerKey> PostgresStore::offBoard() {
    Result r = run(kOffBoard, {});
    std::vector<PlayerKey> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back({r.num(i, 0), r.num(i, 1)});
    return out;
}

std::optional<PlayerKey> PostgresStore::find(const std::string& id) {
    Result r = run(kFind, {id});
    if (r.rows() == 0) return std::nullopt;
    return PlayerKey{r.num(0, 0), r.num(0, 1)};
}

std::vector<std::optional<PlayerKey>> PostgresStore::findMany(const std::vector<std::string>& ids) {
    std::vector<std::optional<PlayerKey>> out(ids.size());
    if (ids.empty()) return out;
    Result r = run(kFindMany, {arrayLiteral(ids)});
    // An id asked for twice is answered twice.
    std::unordered_map<std::string_view, size_t> first;
    // Positions that ask for the same id are chained: first has the earliest one, next the one
    // after it, and ids.size() ends a chain. Filling from the back puts them in rising order. For
    // {a, b, a}, first[a] is 0, next[0] is 2 and next[2] is 3, so the row for a fills out[0] and
    // out[2]. Ids with no row stay nullopt.
    std::vector<size_t> next(ids.size(), ids.size());
    for (size_t i = ids.size(); i-- > 0;) {
        auto [it, fresh] = first.try_emplace(ids[i], i);
        if (!fresh) {
            next[i] = it->second;
            it->second = i;
        }
    }
    for (int row = 0; row < r.rows(); ++row) {
        auto it = first.find(
            std::string_view(PQgetvalue(r.r, row, 0), static_cast<size_t>(PQgetlength(r.r, row, 0))));
        if (it == first.end()) continue;
        PlayerKey key{r.num(row, 1), r.num(row, 2)};
        for (size_t i = it->second; i < ids.size(); i = next[i]) out[i] = key;
    }
    return out;
}

bool PostgresStore::setCounter(const std::string& id, Counter counter, int64_t value) {
    // The value replaces the stored counter and is not added to it. No row affected means the id
    // is unknown.
    return run(counter == Counter::Presses ? kSetPresses : kSetEggs, {id, std::to_string(value)}).affected() >
           0;
}

bool PostgresStore::addVideo(const std::string& id) {
    // The database does the adding, so two videos reported at once are both counted.
    return run(kAddVideo, {id}).affected() > 0;
}

std::vector<BoardName> PostgresStore::names(const std::vector<int64_t>& seqs) {
    std::vector<BoardName> out;
    if (seqs.empty()) return out;
    // The statement has no ORDER BY and leaves out unknown seqs, so the answers must be matched by
    // seq and not by position.
    Result r = run(kNames, {arrayLiteral(seqs)});
    for (int i = 0; i < r.rows(); ++i) out.push_back({r.num(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3)});
    return out;
}

std::optional<PlayerRecord> PostgresStore::record(const std::string& id) {
    Result r = run(kRecord, {id});
    if (r.rows() == 0) return std::nullopt;
    return PlayerRecord{r.num(0, 0), r.text(0, 1), r.text(0, 2), r.num(0, 3),
                        r.num(0, 4), r.num(0, 5),  r.num(0, 6)};
}

int64_t PostgresStore::count() {
    return run(kCount, {}).num(0, 0);
}

// Walks the players in pages, each starting after the last seq of the one before, so later pages
// cost no more than the first. With 25,000 players the pages are 10,000, 10,000 and 5,000, and the
// short one ends the walk. With exactly 10,000, a second, empty page ends it. No connection is
// held while batch runs.
void PostgresStore::scan(const Batch& batch) {
    int64_t after = 0;
    for (;;) {
        Result r = run(kScan, {std::to_string(after)});
        if (r.rows() == 0) return;
        std::vector<PlayerKey> keys;
        keys.reserve(static_cast<size_t>(r.rows()));
        for (int i = 0; i < r.rows(); ++i) keys.push_back({r.num(i, 0), r.num(i, 1)});
        after = keys.back().seq;
        batch(keys);
        if (r.rows() < kScanBatch) return;
    }
}

int64_t PostgresStore::clockMillis() {
    // This is the database's clock, which also stamps updated_at, so a time taken here can be
    // compared with those stamps whatever this machine's clock says.
    return run(kClock, {}).num(0, 0);
}

void PostgresStore::scanChangedSince(int64_t millis, const Batch& batch) {
    // The limit is inclusive, and a changed counter or name also moves updated_at, so players may
    // come with points the caller already has. A removed player has no row left to be listed.
    Result r = run(kChanged, {std::to_string(millis)});
    std::vector<PlayerKey> keys;
    for (int i = 0; i < r.rows(); ++i) keys.push_back({r.num(i, 0), r.num(i, 1)});
    if (!keys.empty()) batch(keys);
}

void PostgresStore::ping() {
    run(kPing, {});
}

void PostgresStore::insertMany(const std::vector<NewPlayer>& players) {
    // COPY in text format: a tab, a newline or a backslash in a value is escaped with a backslash.
    auto escape = [](const std::string& v, std::string& out) {
        for (char c : v) {
            if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
                out.push_back('\\');
                out.push_back(c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\');
            } else {
                out.push_back(c);
            }
        }
    };
    auto lease = pool_.acquire();
    PGconn* pg = lease->pg;
    // Blocking mode for the whole COPY: PQputCopyData then waits for room and does not return 0
    // for try again. The query deadline does not apply here.
    PQsetnonblocking(pg, 0);
    auto fail = [&](const char* what) {
        // Whatever stage the COPY had reached, the connection is closed and not pooled, so neither
        // a half-sent COPY nor the blocking mode reaches a later request.
        lease.broken();
        throw std::runtime_error(std::string("bulk insert failed: ") + what);
    };
    // A single COPY is all or nothing: one id already taken fails the whole list and leaves no
    // player of it behind.
    Result start(PQexec(pg, "COPY players (id, name, points, public_id) FROM STDIN"));
    if (PQresultStatus(start.r) != PGRES_COPY_IN) fail("COPY refused");
    std::string chunk;
    for (const auto& p : players) {
        escape(p.id, chunk);
        chunk.push_back('\t');
        escape(p.name, chunk);
        chunk.push_back('\t');
        chunk += std::to_string(p.points);
        chunk.push_back('\t');
        // Not escaped, as the other text values are, since a public id is ID_ and hex digits.
        chunk += publicId(p.id);
        chunk.push_back('\n');
        // Rows are sent in pieces of a little over 1 MiB, cut between rows, so a long list is
        // never held a second time in full as text.
        if (chunk.size() > (1u << 20)) {
            if (PQputCopyData(pg, chunk.data(), static_cast<int>(chunk.size())) != 1) fail("send");
            chunk.clear();
        }
    }
    if (!chunk.empty() && PQputCopyData(pg, chunk.data(), static_cast<int>(chunk.size())) != 1) fail("send");
    if (PQputCopyEnd(pg, nullptr) != 1) fail("end");
    Result end(PQgetResult(pg));
    if (PQresultStatus(end.r) != PGRES_COMMAND_OK) fail("COPY");
    while (PGresult* rest = PQgetResult(pg)) PQclear(rest);
    // Back to non-blocking before the lease ends, because awaitResult() counts on PQflush not
    // waiting for the socket. The results were drained first, so the next query can be sent.
    PQsetnonblocking(pg, 1);
}

namespace {

std::vector<PlayerDetails> details(const PostgresStore::Result& r) {
    std::vector<PlayerDetails> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({PlayerRecord{r.num(i, 0), r.text(i, 1), r.text(i, 2), r.num(i, 3), r.num(i, 4),
                                    r.num(i, 5), r.num(i, 6)},
                       r.text(i, 10), r.num(i, 7), r.num(i, 8) != 0, r.num(i, 9) != 0});
    return out;
}

} // namespace

std::vector<PlayerDetails> PostgresStore::byPublicId(const std::string& publicId) {
    return details(run(kByPublicId, {publicId}));
}

std::vector<PlayerDetails> PostgresStore::top(int64_t count, bool heldOnly) {
    // Players with equal points come in order of registration, as both statements sort by seq
    // after points.
    return details(run(heldOnly ? kTopHeld : kTop, {std::to_string(count)}));
}

bool PostgresStore::setHidden(int64_t seq, bool hidden) {
    // Also moves updated_at, so scanChangedSince() lists the player although its points are the
    // same.
    return run(kSetHidden, {std::to_string(seq), hidden ? "1" : "0"}).affected() > 0;
}

bool PostgresStore::rename(int64_t seq, const std::string& name) {
    return run(kRename, {std::to_string(seq), name}).affected() > 0;
}

bool PostgresStore::remove(int64_t seq) {
    return run(kRemove, {std::to_string(seq)}).affected() > 0;
}

std::optional<int64_t> PostgresStore::removeById(const std::string& id) {
    // RETURNING hands back the seq of the deleted row in the same statement, so no look-up is
    // needed before it. No row means the id was unknown.
    Result r = run(kRemoveById, {id});
    if (r.rows() == 0) return std::nullopt;
    return r.num(0, 0);
}

void PostgresStore::audit(const std::string& command, const std::string& publicId) {
    run(kAudit, {command, publicId});
}

} // namespace clutch::scores
