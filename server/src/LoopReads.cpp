// PostgreSQL and Redis on a reactor's loop.
#include "LoopReads.h"

#include <hiredis/hiredis.h>
#include <libpq-fe.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "PostgresStore.h"

namespace clutch::scores {

namespace asio = boost::asio;

namespace {

using Clock = std::chrono::steady_clock;

// As the store's and the ranking's own connections: a query or a command that has not answered by
// then is abandoned with its connection, and what waited on it is answered 503.
constexpr auto kQueryTimeout = std::chrono::milliseconds(2000);
constexpr auto kRedisTimeout = std::chrono::milliseconds(1000);
// After a failed connection, the next attempt waits this long (reads go the other way meanwhile).
constexpr auto kRetry = std::chrono::milliseconds(200);
// How often the time-outs are looked at.
constexpr auto kTick = std::chrono::milliseconds(100);

// A prepared statement belongs to one database session, so prepare() sends it on each new
// connection, and send() then runs it by this name.
constexpr char kStatement[] = "clutch_loop_players";
// Every ask of a turn in one query: the players by id (0), the names by seq (1), the players off
// the board (2, when $3).
constexpr char kPlayersSql[] =
    "SELECT 0, id, seq, points, '', '' FROM players WHERE id = ANY($1::text[]) "
    "UNION ALL SELECT 1, id, seq, points, name, public_id FROM players WHERE seq = ANY($2::bigint[]) "
    "UNION ALL SELECT 2, '', seq, points, '', '' FROM players WHERE $3::boolean AND (held OR hidden)";

// Errors are handed to the callbacks as values, since the caller has long returned when a reply or
// a time-out comes. Unavailable stands for an outage, as against the runtime_error given for a
// query or command the server rejected.
std::exception_ptr unavailable(const char* why) {
    return std::make_exception_ptr(Unavailable(why));
}

// Takes the place of libpq's default processor, which prints notices to stderr.
void ignoreNotice(void*, const char*) {}

// The socket of a connection a library owns, waited on through the loop, never closed here.
class Watched {
  public:
    ~Watched() { forget(); }
    // False when the socket cannot be waited on (none, or the loop refuses it).
    bool watch(asio::io_context& io, int fd) {
        if (d_ && d_->native_handle() == fd) return true;
        forget();
        if (fd < 0) return false;
        boost::system::error_code ec;
        d_.emplace(io);
        d_->assign(fd, ec);
        if (ec) d_.reset();
        return !ec;
    }
    // Waits still pending end (their handlers see operation_aborted).
    void forget() {
        // release() ends the pending waits and gives the socket back still open; destroying the
        // descriptor alone would close it under the library that owns it.
        if (d_) d_->release();
        d_.reset();
    }
    // Waits for readiness only and moves no bytes, which leaves the reading and writing to the
    // link. Call it only while a socket is watched.
    template <class F> void wait(bool read, F f) {
        d_->async_wait(read ? asio::posix::descriptor_base::wait_read
                            : asio::posix::descriptor_base::wait_write,
                       std::move(f));
    }

  private:
    std::optional<asio::posix::stream_descriptor> d_;
};

// Down: no connection, and ready() may start one. Connecting: the connection is being made.
// Greeting: it is made, and the prepared statement or the Redis setup commands await their reply.
// Ready: asks may be sent.
enum class State { Down, Connecting, Greeting, Ready };

} // namespace

// One connection's life: made without blocking, its time-outs looked at every tick, and closed
// with every ask it had answered as failed. A new connection has a new epoch, so that a wait left
// over from the last one does nothing.
struct Link {
    asio::io_context& io;
    Watched sock;
    State state = State::Down;
    uint64_t epoch = 0;
    // since is when the step under way began, and tick() measures from it; retryAt is the earliest
    // time at which ready() connects again.
    Clock::time_point since{}, retryAt{};
    // reading and writing are true while a wait in that direction is pending, ticking while the
    // timer keeps re-arming itself.
    bool reading = false, writing = false, ticking = false;
    asio::steady_timer ticker;

    explicit Link(asio::io_context& loop) : io(loop), ticker(loop) {}

    // A wait that has already succeeded but whose handler is still queued can no longer be
    // cancelled; comparing the epoch taken at the start keeps such a handler from running f on a
    // later connection.
    template <class F> void wait(bool read, F f) {
        sock.wait(read, [this, e = epoch, f = std::move(f)](boost::system::error_code ec) {
            if (!ec && e == epoch) f();
        });
    }
    void startTicking() {
        if (ticking) return;
        ticking = true;
        tick();
    }
    // Runs late once per kTick and re-arms after it. A time-out is therefore noticed up to about a
    // tick late: a 2000 ms limit takes effect between 2000 and roughly 2100 ms.
    template <class Late> void tickWith(Late late) {
        ticker.expires_after(kTick);
        ticker.async_wait([this, late](boost::system::error_code ec) {
            if (ec || state == State::Down) {
                ticking = false;
                return;
            }
            late();
            // late() may have called down(); the timer then stops here, and the next connect()
            // starts it again.
            if (state == State::Down) {
                ticking = false;
                return;
            }
            tickWith(late);
        });
    }
    // Writes what the library has buffered; reads what has come.
    virtual void flush() = 0;
    virtual void readable() = 0;
    // One wait at a time for each direction; then step runs.
    void waitOnce(bool read, bool& waiting, void (Link::*step)()) {
        if (waiting) return;
        // Cleared again before step runs, so that step can ask for another wait in the same
        // direction, as flush() does through writeLater().
        waiting = true;
        wait(read, [this, &waiting, step] {
            waiting = false;
            (this->*step)();
        });
    }
    // Flushes again once the socket takes more.
    void writeLater() { waitOnce(false, writing, &Link::flush); }
    // Kept waiting for whatever comes while connected: an answer, or the connection's end.
    void await() { waitOnce(true, reading, &Link::readable); }
    virtual void tick() = 0;
    // Begins a connection and returns; the later steps run as handlers on the loop, and a failure
    // at any of them ends in down().
    virtual void connect() = 0;
    // Closes the library's connection (its socket forgotten already).
    virtual void release() = 0;
    // Answers what waited on this connection with the error.
    virtual void fail(const std::exception_ptr& error) = 0;
    void close() {
        // Forgotten before release(), while the descriptor is still open: once the library has
        // closed it, the system may give the same number to another socket.
        sock.forget();
        release();
        ++epoch;
        // The handlers that would clear these belong to the old epoch and now do nothing. Left
        // true, they would keep the next connection from ever waiting.
        reading = writing = false;
    }
    // The state is changed before fail() runs, because Pg::fail() looks for a Ready link and must
    // not find this one.
    void down(const char* why) {
        close();
        state = State::Down;
        retryAt = Clock::now() + kRetry;
        fail(unavailable(why));
    }
    // Also what drives reconnection: nothing reconnects by itself, so a link that is down stays
    // down until this is called after retryAt. It does not wait for the attempt it starts.
    bool ready() {
        if (state == State::Down && Clock::now() >= retryAt) connect();
        return state == State::Ready;
    }
    virtual ~Link() = default;
};

// The asks for players waiting for a connection, which takes all of them when it is free.
struct LoopReads::PgQueue {
    // One call of players(); an empty id asks for no player by id.
    struct Ask {
        std::string id;
        std::vector<int64_t> seqs;
        bool offBoard = false;
        PlayersThen done;
    };
    std::vector<Ask> queued;
    // True while a send is posted to the loop, so that many asks in one turn post it once.
    bool sendPosted = false;
    // Not owned: ~LoopReads empties this list before it destroys the links.
    std::vector<Pg*> links;
    bool anyReady() const;
};

// A PostgreSQL connection with at most one query under way. connect() and connecting() step
// through libpq's handshake, prepare() sends the statement, and its reply makes the link Ready.
// From then on send() turns the whole queue into one query, readable() collects the result,
// answer() shares it out, and send() runs again for what was queued meanwhile.
struct LoopReads::Pg : Link {
    using Ask = PgQueue::Ask;
    PgQueue& shared;
    std::string url;
    PGconn* conn = nullptr;
    // The newest result of the reply being read. It is kept across waits, as a reply can arrive in
    // pieces, and release() frees it if the connection ends in between.
    PGresult* last = nullptr;
    std::vector<Ask> inFlight;

    Pg(asio::io_context& loop, PgQueue& queue, std::string u)
        : Link(loop), shared(queue), url(std::move(u)) {}
    // Done here and not in ~Link, where the virtual release() and fail() would no longer reach
    // this class.
    ~Pg() override {
        close();
        fail(unavailable("the server is stopping"));
    }

    void tick() override {
        tickWith([this] {
            // An idle Ready link has no time limit; connecting, preparing and a query under way
            // each have kQueryTimeout, counted afresh because each sets since.
            bool waiting = state != State::Ready || !inFlight.empty();
            if (waiting && Clock::now() - since > kQueryTimeout) down("PostgreSQL did not answer in time");
        });
    }

    void release() override {
        PQclear(last);
        last = nullptr;
        if (conn) PQfinish(conn);
        conn = nullptr;
    }
    void fail(const std::exception_ptr& error) override {
        // Moved out before any callback runs, so that no ask can be answered twice.
        std::vector<Ask> asks = std::move(inFlight);
        inFlight.clear();
        // What waits goes to another connection, while one is up.
        if (!shared.anyReady()) {
            // With no link Ready nothing would send the queue, so its asks fail together with
            // those in flight.
            for (auto& a : shared.queued) asks.push_back(std::move(a));
            shared.queued.clear();
        }
        for (auto& a : asks) a.done({}, error);
    }

    void connect() override {
        // As the store's own connections, the URL's connect_timeout kept if it has one.
        const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
        const char* values[] = {"2", "clutch-scores", url.c_str(), nullptr};
        // The last argument lets libpq read dbname as a whole connection URL. It is the last
        // entry, so a setting in the URL overrides the ones before it.
        conn = PQconnectStartParams(keys, values, 1);
        if (!conn || PQstatus(conn) == CONNECTION_BAD) return down("cannot connect to PostgreSQL");
        PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
        state = State::Connecting;
        since = Clock::now();
        startTicking();
        // libpq expects the first wait to be for writing, as if PQconnectPoll had just asked for
        // it.
        connecting(PGRES_POLLING_WRITING);
    }
    void connecting(PostgresPollingStatusType status) {
        if (status == PGRES_POLLING_FAILED) return down("cannot connect to PostgreSQL");
        if (status == PGRES_POLLING_OK) return prepare();
        // The socket may change while connecting (another address tried).
        if (!sock.watch(io, PQsocket(conn))) return down("cannot connect to PostgreSQL");
        // One PQconnectPoll for each time the socket is ready; its result says which direction to
        // wait for next, until it reports success or failure.
        wait(status == PGRES_POLLING_READING, [this] { connecting(PQconnectPoll(conn)); });
    }
    void prepare() {
        // Without this a send could block until the socket takes the bytes, and hold up everything
        // else on the loop's thread.
        PQsetnonblocking(conn, 1);
        state = State::Greeting;
        since = Clock::now();
        if (!sock.watch(io, PQsocket(conn))) return down("PostgreSQL connection lost");
        if (!PQsendPrepare(conn, kStatement, kPlayersSql, 3, nullptr))
            return down("PostgreSQL connection lost");
        flush();
        await();
    }

    void flush() override {
        int f = PQflush(conn);
        if (f < 0) return down("PostgreSQL connection lost");
        // 1 means that libpq still holds unsent bytes, which go out when the socket is writable
        // again.
        if (f == 1) writeLater();
    }
    void readable() override {
        if (!PQconsumeInput(conn)) return down("PostgreSQL connection lost");
        for (;;) {
            // PQgetResult would block while libpq is busy, so the rest of the reply is left to the
            // next wait.
            if (PQisBusy(conn)) return await();
            PGresult* r = PQgetResult(conn);
            // Null marks the end of the reply; libpq accepts no new query before it has been
            // returned.
            if (!r) break;
            PQclear(last);
            last = r;
        }
        PGresult* r = last;
        // r now owns the result: answer() can end in down(), whose release() frees last, and r is
        // still cleared here afterwards.
        last = nullptr;
        if (state == State::Greeting) {
            bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            if (!ok) return down("PostgreSQL refused the readers' statement");
            state = State::Ready;
            await();
            return send();
        }
        if (inFlight.empty()) {
            PQclear(r); // nothing asked: a notice
            return await();
        }
        answer(r);
        PQclear(r);
        // answer() can have brought the link down, and then there is no socket left to wait on.
        if (state != State::Ready) return;
        await();
        send();
    }

    void answer(PGresult* r) {
        // Taken out of inFlight first, so that the down() below finds none of these asks to answer
        // a second time.
        std::vector<Ask> asks = std::move(inFlight);
        inFlight.clear();
        if (!r || PQresultStatus(r) != PGRES_TUPLES_OK) {
            const char* sqlstate = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
            // An outage fails the asks as Unavailable and drops the connection. Any other SQL
            // error goes to the asks as a runtime_error, and the connection is kept.
            if (!r || PQstatus(conn) != CONNECTION_OK || PostgresStore::unavailableState(sqlstate)) {
                for (auto& a : asks) a.done({}, unavailable("PostgreSQL unavailable"));
                return down("PostgreSQL unavailable");
            }
            // The primary message only: the detail can quote row values, player ids among them.
            const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
            auto error = std::make_exception_ptr(
                std::runtime_error(std::string("PostgreSQL: ") + (primary ? primary : "error")));
            for (auto& a : asks) a.done({}, error);
            return;
        }
        auto text = [r](int row, int col) {
            return std::string_view(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
        };
        auto number = [r](int row, int col) { return std::strtoll(PQgetvalue(r, row, col), nullptr, 10); };
        // The keys are views into r, which readable() clears only after answer() has returned.
        std::unordered_map<std::string_view, PlayerKey> found;
        std::vector<BoardName> names;
        std::vector<PlayerKey> off;
        for (int row = 0; row < PQntuples(r); ++row) {
            PlayerKey key{number(row, 2), number(row, 3)};
            // The first column says which part of the query a row comes from; results are in text
            // format, hence the comparison with characters.
            switch (*PQgetvalue(r, row, 0)) {
            case '0':
                found.emplace(text(row, 1), key);
                break;
            case '1':
                names.push_back({key.seq, std::string(text(row, 1)), std::string(text(row, 4)),
                                 std::string(text(row, 5))});
                break;
            default:
                off.push_back(key);
            }
        }
        // Sorted by seq for the binary search that each ask makes below.
        std::sort(names.begin(), names.end(),
                  [](const BoardName& a, const BoardName& b) { return a.seq < b.seq; });
        // Each ask gets only its own part of the merged result. If one asked for seq 3 and another
        // for 3 and 7, the first receives one name and the second two; a seq with no row is left
        // out without an error.
        for (auto& a : asks) {
            Players p;
            if (!a.id.empty()) {
                auto it = found.find(a.id);
                if (it != found.end()) p.found = it->second;
            }
            for (int64_t seq : a.seqs) {
                auto it = std::lower_bound(names.begin(), names.end(), seq,
                                           [](const BoardName& n, int64_t s) { return n.seq < s; });
                if (it != names.end() && it->seq == seq) p.names.push_back(*it);
            }
            std::sort(p.names.begin(), p.names.end(),
                      [](const BoardName& x, const BoardName& y) { return x.seq < y.seq; });
            // Copied, not moved, as several asks of the same query may want the list.
            if (a.offBoard) p.offBoard = off;
            a.done(std::move(p), nullptr);
        }
    }

    void send() {
        if (state != State::Ready || !inFlight.empty() || shared.queued.empty()) return;
        // inFlight is empty here, so the swap takes every waiting ask and leaves the queue empty
        // for the next turn.
        inFlight.swap(shared.queued);
        std::vector<std::string> ids;
        std::vector<int64_t> seqs;
        bool off = false;
        for (const auto& a : inFlight) {
            if (!a.id.empty()) ids.push_back(a.id);
            // Repeats between asks do no harm: ANY tests membership, so a row comes back once
            // however often its seq is listed.
            seqs.insert(seqs.end(), a.seqs.begin(), a.seqs.end());
            off = off || a.offBoard;
        }
        std::string idArray = PostgresStore::arrayLiteral(ids), seqArray = PostgresStore::arrayLiteral(seqs);
        const char* values[] = {idArray.c_str(), seqArray.c_str(), off ? "true" : "false"};
        // The asks are already in flight, so on failure down() answers them.
        if (!PQsendQueryPrepared(conn, kStatement, 3, values, nullptr, nullptr, 0))
            return down("PostgreSQL connection lost");
        since = Clock::now();
        flush();
    }
};

// A Ready link may still be busy with a query; what is queued meanwhile goes out after its answer.
bool LoopReads::PgQueue::anyReady() const {
    return std::any_of(links.begin(), links.end(), [](const Pg* p) { return p->state == State::Ready; });
}

// A Redis connection that pipelines: any number of asks can be under way, and since Redis replies
// in the order of the commands, pending is matched to the replies from the front. Once the socket
// connects, the setup commands go through the same append() as later asks, and their reply makes
// the link Ready.
struct LoopReads::Redis : Link {
    RedisTarget target;
    redisContext* c = nullptr;
    using Replies = std::vector<redisReply*>;
    struct Ask {
        // The number of commands sent for this ask, each of which brings one reply.
        size_t replies = 0;
        std::function<void(const Replies&, std::exception_ptr)> done;
        Clock::time_point sent;
    };
    std::deque<Ask> pending;
    // The replies received so far for the ask at the front of pending.
    Replies got;
    bool flushPosted = false;

    Redis(asio::io_context& loop, const RedisTarget& t) : Link(loop), target(t) {}
    ~Redis() override {
        close();
        fail(unavailable("the server is stopping"));
    }

    void tick() override {
        tickWith([this] {
            auto now = Clock::now();
            // After connecting, the oldest ask sets the limit, the setup commands included; a link
            // with nothing pending is never late.
            if (state == State::Connecting ? now - since > kRedisTimeout
                                           : !pending.empty() && now - pending.front().sent > kRedisTimeout)
                down("Redis did not answer in time");
        });
    }

    void release() override {
        for (auto* r : got) freeReplyObject(r);
        got.clear();
        if (c) redisFree(c);
        c = nullptr;
    }
    void fail(const std::exception_ptr& error) override {
        std::deque<Ask> asks = std::move(pending);
        pending.clear();
        for (auto& a : asks) a.done({}, error);
    }

    void connect() override {
        c = redisConnectNonBlock(target.host.c_str(), target.port);
        if (!c || c->err) return down("cannot connect to Redis");
        state = State::Connecting;
        since = Clock::now();
        startTicking();
        if (!sock.watch(io, c->fd)) return down("cannot connect to Redis");
        wait(false, [this] { connected(); });
    }
    void connected() {
        // A socket turns writable when its connection attempt ends, whether it worked or not;
        // SO_ERROR tells which.
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return down("cannot connect to Redis");
        state = State::Greeting;
        auto setup = RedisRanking::setupCommands(target);
        // PING gives a reply to wait for when there is nothing to set up, so Ready still means
        // that the server has answered.
        if (setup.empty()) setup.push_back({"PING"});
        // Also called by fail() when the connection ends during setup; the second down() then
        // finds nothing left to close or answer.
        append(setup, [this](const Replies&, std::exception_ptr error) {
            if (error) return down("Redis refused the connection's setup");
            state = State::Ready;
        });
        await();
    }

    void append(const std::vector<std::vector<std::string>>& cmds,
                std::function<void(const Replies&, std::exception_ptr)> done) {
        for (const auto& args : cmds) {
            constexpr size_t kMostArgs = 8;
            std::array<const char*, kMostArgs> argv{};
            std::array<size_t, kMostArgs> lens{};
            if (args.size() > kMostArgs) throw std::logic_error("a Redis command of too many arguments");
            for (size_t i = 0; i < args.size(); ++i) {
                // Passed with explicit lengths, so an argument may hold spaces or zero bytes.
                argv[i] = args[i].data();
                lens[i] = args[i].size();
            }
            if (redisAppendCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()) !=
                REDIS_OK) {
                // Some of the commands may already be buffered, and their replies would belong to
                // no ask, so the connection is given up as a whole.
                done({}, unavailable("Redis connection lost"));
                return down("Redis connection lost");
            }
        }
        pending.push_back({cmds.size(), std::move(done), Clock::now()});
        // Written at the end of this turn of the loop, with what else the turn asks.
        if (flushPosted) return;
        flushPosted = true;
        asio::post(io, [this, e = epoch] {
            // Cleared even if the connection has changed, or later commands would never be
            // written; the flush itself is for the same connection only.
            flushPosted = false;
            if (e == epoch) flush();
        });
    }
    void flush() override {
        int done = 0;
        if (redisBufferWrite(c, &done) != REDIS_OK) return down("Redis connection lost");
        // done stays 0 while part of the output buffer is unsent.
        if (!done) writeLater();
    }
    void readable() override {
        char buf[16 * 1024];
        for (;;) {
            ssize_t n = ::read(c->fd, buf, sizeof buf);
            if (n > 0) {
                if (redisReaderFeed(c->reader, buf, static_cast<size_t>(n)) != REDIS_OK)
                    return down("Redis sent what cannot be read");
                // A read that does not fill the buffer has emptied the socket for now: 20000
                // waiting bytes take one read of 16384 and one of 3616.
                if (static_cast<size_t>(n) < sizeof buf) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            return down(n == 0 ? "Redis closed the connection" : "Redis connection lost");
        }
        // Remembered because a callback below may close the connection, which frees c; the loop
        // must then not touch it again.
        uint64_t e = epoch;
        for (;;) {
            void* reply = nullptr;
            if (redisGetReplyFromReader(c, &reply) != REDIS_OK) return down("Redis sent what cannot be read");
            if (!reply) break;
            if (pending.empty()) { // nothing asked for it
                freeReplyObject(reply);
                continue;
            }
            got.push_back(static_cast<redisReply*>(reply));
            // An ask is answered only when it is complete: one of three commands waits for its
            // third reply, even over several calls of readable().
            if (got.size() < pending.front().replies) continue;
            Ask a = std::move(pending.front());
            pending.pop_front();
            // Out of got before the callback runs, so that a release() in the middle does not free
            // replies the callback is still reading.
            Replies replies = std::move(got);
            got.clear();
            std::exception_ptr error;
            for (const redisReply* r : replies) {
                if (r->type != REDIS_REPLY_ERROR) continue;
                // Only the first word of a lasting error goes into the message: "WRONGTYPE
                // Operation against a key" gives "Redis: WRONGTYPE". The first error decides for
                // the whole ask.
                std::string_view err(r->str, r->len);
                error = RedisRanking::transientError(err)
                            ? unavailable("Redis busy")
                            : std::make_exception_ptr(
                                  std::runtime_error("Redis: " + std::string(err.substr(0, err.find(' ')))));
                break;
            }
            a.done(replies, error);
            for (auto* r : replies) freeReplyObject(r);
            if (e != epoch) return; // closed meanwhile
        }
        await();
    }

    void ask(const std::vector<std::vector<std::string>>& cmds,
             std::function<void(const Replies&, std::exception_ptr)> done) {
        // Refused at once instead of queued, which also keeps asks from being sent before the
        // setup commands have been answered.
        if (state != State::Ready) return done({}, unavailable("Redis unavailable"));
        append(cmds, std::move(done));
    }
};

LoopReads::LoopReads(asio::io_context& io, std::string databaseUrl, const RedisTarget& redis,
                     int databaseLinks)
    : io_(io), queue_(std::make_unique<PgQueue>()), redis_(std::make_unique<Redis>(io, redis)) {
    // At least one link, whatever number is given. None connects here; the first call of ready()
    // starts them.
    for (int i = 0; i < std::max(1, databaseLinks); ++i) {
        pgs_.push_back(std::make_unique<Pg>(io, *queue_, databaseUrl));
        queue_->links.push_back(pgs_.back().get());
    }
}

LoopReads::~LoopReads() {
    // Emptied first: the destructors of the links call anyReady(), which must not look at a link
    // already destroyed. With none listed, the first link to go also fails everything queued.
    queue_->links.clear();
    pgs_.clear();
    std::vector<PgQueue::Ask> left = std::move(queue_->queued);
    for (auto& a : left) a.done({}, unavailable("the server is stopping"));
}

bool LoopReads::ready() {
    bool pg = false;
    // The call stands before the ||, so every link gets its chance to reconnect even when another
    // is already up.
    for (auto& p : pgs_) pg = p->ready() || pg;
    bool redis = redis_->ready();
    return pg && redis;
}

void LoopReads::players(const std::string& id, std::vector<int64_t> seqs, bool offBoard, PlayersThen done) {
    if (!queue_->anyReady()) return done({}, unavailable("PostgreSQL unavailable"));
    queue_->queued.push_back({id, std::move(seqs), offBoard, std::move(done)});
    // Sent at the end of this turn of the loop, with what else the turn asks, by a connection that
    // is free (or by the first to answer what it has under way).
    if (queue_->sendPosted) return;
    queue_->sendPosted = true;
    asio::post(io_, [this] {
        queue_->sendPosted = false;
        // The first free link takes the whole queue, and the others find it empty and return.
        for (auto& p : pgs_) p->send();
    });
}

void LoopReads::rankOf(int64_t seq, std::optional<int64_t> storedPoints, RankThen done) {
    const std::string& key = redis_->target.key;
    std::string m = RedisRanking::memberOf(seq);
    std::vector<std::vector<std::string>> cmds;
    // Put back unless a concurrent post has just done so with newer points (NX), and announced.
    if (storedPoints) cmds.push_back({"ZADD", key, "NX", std::to_string(*storedPoints), m});
    cmds.push_back({"ZREVRANK", key, m});
    cmds.push_back({"ZSCORE", key, m});
    if (storedPoints) cmds.push_back(RedisRanking::announcement(redis_->target));
    // With stored points the ZADD's reply comes first, so the rank is at 1 and the score at 2;
    // without them they are at 0 and 1.
    size_t at = storedPoints ? 1 : 0;
    redis_->ask(cmds, [at, done = std::move(done)](const Redis::Replies& r, std::exception_ptr error) {
        if (error) return done(std::nullopt, error);
        if (r.size() < at + 2) return done(std::nullopt, unavailable("Redis connection lost"));
        // ZREVRANK counts from 0, hence the + 1. A player who is not in the set gets nil replies,
        // which gives no rank and no error.
        if (r[at]->type == REDIS_REPLY_INTEGER && r[at + 1]->type == REDIS_REPLY_STRING)
            return done(RankOf{r[at]->integer + 1, RedisRanking::pointsOfScore(r[at + 1]->str)}, nullptr);
        done(std::nullopt, nullptr);
    });
}

void LoopReads::page(int64_t offset, int count, PageThen done) {
    // ZREVRANGE includes both ends: offset 25 and count 25 ask for positions 25 to 49.
    redis_->ask({{"ZREVRANGE", redis_->target.key, std::to_string(offset), std::to_string(offset + count - 1),
                  "WITHSCORES"}},
                [done = std::move(done)](const Redis::Replies& r, std::exception_ptr error) {
                    if (error) return done({}, error);
                    if (r.empty()) return done({}, unavailable("Redis connection lost"));
                    std::vector<RankEntry> out;
                    const redisReply* arr = r[0];
                    // WITHSCORES returns a flat list of member, score, member, score, so it is
                    // read in pairs.
                    if (arr->type == REDIS_REPLY_ARRAY)
                        for (size_t i = 0; i + 1 < arr->elements; i += 2) {
                            auto seq = RedisRanking::seqOfMember(
                                std::string_view(arr->element[i]->str, arr->element[i]->len));
                            // A member that does not parse as a seq is left out, so the page can
                            // hold fewer entries than were asked for.
                            if (seq)
                                out.push_back({RedisRanking::pointsOfScore(arr->element[i + 1]->str), *seq});
                        }
                    done(std::move(out), nullptr);
                });
}

} // namespace clutch::scores
