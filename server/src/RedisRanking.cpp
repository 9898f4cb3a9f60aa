// The Redis ranking, over hiredis.
#include "RedisRanking.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace clutch::scores {

namespace {

// Redis answers in well under a millisecond; one that has not answered in this long is treated
// as gone, and the request gets 503.
constexpr timeval kRedisTimeout{1, 0};
// Members per ZADD while rebuilding: large enough to amortise the round trip, small enough not to
// stall Redis for other clients.
constexpr size_t kRebuildChunk = 1000;
// Writes committed up to this long before a rebuild starts are re-applied after the swap: more
// than any transaction stays open.
constexpr int64_t kCatchUpMarginMillis = 10000;
// Moves KEYS[1] (live) to KEYS[3] (old), KEYS[2] (fresh) to KEYS[1], and marks the set built.
constexpr char kSwapScript[] = R"lua(
if redis.call('EXISTS', KEYS[1]) == 1 then redis.call('RENAME', KEYS[1], KEYS[3]) end
if redis.call('EXISTS', KEYS[2]) == 1 then redis.call('RENAME', KEYS[2], KEYS[1]) end
redis.call('SET', KEYS[4], '1')
return 1
)lua";
// A lost subscription is made again after this, doubling up to the longest while Redis is away.
constexpr int kWatchRetryMillis = 50;
constexpr int kWatchRetryMaxMillis = 1000;
// How long a starting server waits for its first subscription before it serves without it.
constexpr auto kFirstSubscription = std::chrono::seconds(1);
constexpr char kHex[] = "0123456789abcdef";
constexpr int kMemberHexDigits = 16;

std::string member(int64_t seq) {
    // ~seq: a later player (higher seq) gets a lower member, so it sorts after among equal scores.
    auto v = ~static_cast<uint64_t>(seq);
    std::string m(kMemberHexDigits, '0');
    for (int i = kMemberHexDigits - 1; i >= 0; --i, v >>= 4) m[static_cast<size_t>(i)] = kHex[v & 0xf];
    return m;
}

std::optional<int64_t> seqOf(std::string_view m) {
    if (m.size() != kMemberHexDigits) return std::nullopt;
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(m.data(), m.data() + m.size(), v, 16);
    if (ec != std::errc() || p != m.data() + m.size()) return std::nullopt;
    return static_cast<int64_t>(~v);
}

int64_t scoreOf(const redisReply* r);

// Redis writes an announcement to every subscriber's socket in the same pass as the reply to the
// PUBLISH, and reads a command sent after that reply only once the pass is over: when this PING is
// answered, Redis has sent the announcement to every instance, so the change may be reported done
// (a post answered). What remains is its way through the network: on one machine the kernel
// hands it over within moments (under heavy load now and then just after this PING's reply).
template <class Conn> void settle(Conn& c) {
    c.pipeline({{"PING"}});
}

// Errors Redis gives while it cannot serve for a moment.
bool isTransient(std::string_view err) {
    for (std::string_view p : {"LOADING", "BUSY", "READONLY", "MASTERDOWN", "TRYAGAIN", "CLUSTERDOWN"})
        if (err.starts_with(p)) return true;
    return false;
}

struct ReplyPtr {
    redisReply* r = nullptr;
    ~ReplyPtr() {
        if (r) freeReplyObject(r);
    }
    redisReply* operator->() const { return r; }
};

int64_t scoreOf(const redisReply* r) {
    return RedisRanking::pointsOfScore(r->str);
}

} // namespace

struct RedisRanking::Conn {
    redisContext* c = nullptr;
    ~Conn() {
        if (c) redisFree(c);
    }

    // Sends the commands in one round trip and returns their replies; throws Unavailable when the
    // connection fails (the caller marks it broken).
    std::vector<std::unique_ptr<ReplyPtr>> pipeline(const std::vector<std::vector<std::string>>& cmds) {
        for (const auto& args : cmds) {
            std::vector<const char*> argv;
            std::vector<size_t> lens;
            for (const auto& a : args) {
                argv.push_back(a.data());
                lens.push_back(a.size());
            }
            if (redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()) !=
                REDIS_OK)
                throw Unavailable("Redis connection lost");
        }
        std::vector<std::unique_ptr<ReplyPtr>> out;
        for (size_t i = 0; i < cmds.size(); ++i) {
            auto rp = std::make_unique<ReplyPtr>();
            void* raw = nullptr;
            if (redisGetReply(c, &raw) != REDIS_OK || !raw) throw Unavailable("Redis connection lost");
            rp->r = static_cast<redisReply*>(raw);
            out.push_back(std::move(rp));
        }
        for (auto& rp : out) {
            if (rp->r->type == REDIS_REPLY_ERROR) {
                std::string_view err(rp->r->str, rp->r->len);
                if (isTransient(err)) throw Unavailable("Redis busy");
                throw std::runtime_error("Redis: " + std::string(err.substr(0, err.find(' '))));
            }
        }
        return out;
    }
};

std::string RedisRanking::memberOf(int64_t seq) {
    return member(seq);
}

std::optional<int64_t> RedisRanking::seqOfMember(std::string_view m) {
    return seqOf(m);
}

bool RedisRanking::transientError(std::string_view error) {
    return isTransient(error);
}

int64_t RedisRanking::pointsOfScore(const char* score) {
    return static_cast<int64_t>(std::llround(std::strtod(score, nullptr)));
}

RedisRanking::RedisRanking(const std::string& url, int connections)
    : url_(url), pool_(static_cast<size_t>(std::max(1, connections)), [this] { return connect(); }) {
    auto t = parseRedisUrl(url);
    if (!t) throw std::runtime_error("--rank wants redis://[[user]:password@]host[:port][/db][?key=NAME]");
    target_ = *t;
    try {
        ping();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("cannot reach Redis: ") + e.what());
    }
}

RedisRanking::~RedisRanking() {
    if (watcher_.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
        watcher_.join();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::unique_ptr<RedisRanking::Conn> RedisRanking::connect() {
    auto conn = std::make_unique<Conn>();
    conn->c = redisConnectWithTimeout(target_.host.c_str(), target_.port, kRedisTimeout);
    if (!conn->c || conn->c->err) throw Unavailable("cannot connect to Redis");
    redisSetTimeout(conn->c, kRedisTimeout);
    auto setup = setupCommands(target_);
    if (!setup.empty()) conn->pipeline(setup);
    return conn;
}

namespace {
template <class Lease, class F> auto withConn(Lease& lease, F&& f) {
    try {
        return f(*lease);
    } catch (const Unavailable&) {
        lease.broken();
        throw;
    }
}
} // namespace

void RedisRanking::set(int64_t seq, int64_t points) {
    auto lease = pool_.acquire();
    withConn(lease, [&](Conn& c) {
        c.pipeline({{"ZADD", target_.key, std::to_string(points), member(seq)}, announcement(seq)});
        settle(c);
        return 0;
    });
}

void RedisRanking::remove(int64_t seq) {
    auto lease = pool_.acquire();
    withConn(lease, [&](Conn& c) {
        c.pipeline({{"ZREM", target_.key, member(seq)}, announcement(seq)});
        settle(c);
        return 0;
    });
}

RankOf RedisRanking::rankOf(int64_t seq, int64_t storedPoints) {
    auto lease = pool_.acquire();
    return withConn(lease, [&](Conn& c) {
        std::string m = member(seq);
        auto r = c.pipeline({{"ZREVRANK", target_.key, m}, {"ZSCORE", target_.key, m}});
        if (r[0]->r->type == REDIS_REPLY_INTEGER && r[1]->r->type == REDIS_REPLY_STRING)
            return RankOf{r[0]->r->integer + 1, scoreOf(r[1]->r)};
        // The set has lost this player (a Redis restart without persistence): put it back with
        // the stored points, unless a concurrent post has just done so with newer ones (NX).
        auto again = c.pipeline({{"ZADD", target_.key, "NX", std::to_string(storedPoints), m},
                                 {"ZREVRANK", target_.key, m},
                                 {"ZSCORE", target_.key, m},
                                 announcement(seq)});
        if (again[1]->r->type != REDIS_REPLY_INTEGER || again[2]->r->type != REDIS_REPLY_STRING)
            throw Unavailable("Redis lost the player again");
        return RankOf{again[1]->r->integer + 1, scoreOf(again[2]->r)};
    });
}

std::vector<RankEntry> RedisRanking::page(int64_t offset, int count) {
    return std::move(pages({{offset, count}}).front());
}

std::vector<RankOf> RedisRanking::rankOfMany(const std::vector<PlayerKey>& players) {
    std::vector<std::optional<RankOf>> found;
    found.reserve(players.size());
    {
        auto lease = pool_.acquire();
        withConn(lease, [&](Conn& c) {
            std::vector<std::vector<std::string>> cmds;
            cmds.reserve(2 * players.size());
            for (const auto& p : players) {
                std::string m = member(p.seq);
                cmds.push_back({"ZREVRANK", target_.key, m});
                cmds.push_back({"ZSCORE", target_.key, std::move(m)});
            }
            auto r = c.pipeline(cmds);
            for (size_t i = 0; i < players.size(); ++i) {
                const redisReply* rank = r[2 * i]->r;
                const redisReply* score = r[2 * i + 1]->r;
                if (rank->type == REDIS_REPLY_INTEGER && score->type == REDIS_REPLY_STRING)
                    found.push_back(RankOf{rank->integer + 1, scoreOf(score)});
                else
                    found.push_back(std::nullopt);
            }
            return 0;
        });
    }
    std::vector<RankOf> out;
    out.reserve(players.size());
    for (size_t i = 0; i < players.size(); ++i)
        // A player the set has lost is put back, one at a time (as rankOf does).
        out.push_back(found[i] ? *found[i] : rankOf(players[i].seq, players[i].points));
    return out;
}

std::vector<std::vector<RankEntry>> RedisRanking::pages(const std::vector<PageAsk>& asks) {
    auto lease = pool_.acquire();
    return withConn(lease, [&](Conn& c) {
        std::vector<std::vector<std::string>> cmds;
        cmds.reserve(asks.size());
        for (const auto& a : asks)
            cmds.push_back({"ZREVRANGE", target_.key, std::to_string(a.offset),
                            std::to_string(a.offset + a.count - 1), "WITHSCORES"});
        auto r = c.pipeline(cmds);
        std::vector<std::vector<RankEntry>> out(asks.size());
        for (size_t k = 0; k < asks.size(); ++k) {
            const redisReply* arr = r[k]->r;
            if (arr->type != REDIS_REPLY_ARRAY) continue;
            for (size_t i = 0; i + 1 < arr->elements; i += 2) {
                auto seq = seqOf(std::string_view(arr->element[i]->str, arr->element[i]->len));
                if (seq) out[k].push_back({scoreOf(arr->element[i + 1]), *seq});
            }
        }
        return out;
    });
}

int64_t RedisRanking::rebuild(Store& store) {
    const std::string fresh = target_.key + ":rebuild";
    const std::string old = target_.key + ":old";
    int64_t since = store.clockMillis() - kCatchUpMarginMillis;
    int64_t ranked = 0;
    auto addAll = [&](Conn& c, const std::string& key, const std::vector<PlayerKey>& keys) {
        std::vector<std::vector<std::string>> cmds;
        for (size_t at = 0; at < keys.size(); at += kRebuildChunk) {
            std::vector<std::string> cmd = {"ZADD", key};
            for (size_t i = at; i < std::min(keys.size(), at + kRebuildChunk); ++i) {
                cmd.push_back(std::to_string(keys[i].points));
                cmd.push_back(member(keys[i].seq));
            }
            cmds.push_back(std::move(cmd));
        }
        if (!cmds.empty()) c.pipeline(cmds);
    };
    auto lease = pool_.acquire();
    withConn(lease, [&](Conn& c) {
        // UNLINK frees a large set in the background: a DEL (or a RENAME over a live set, which
        // deletes it in place) of millions of members would stall every other client.
        c.pipeline({{"UNLINK", fresh, old}});
        store.scan([&](const std::vector<PlayerKey>& keys) {
            addAll(c, fresh, keys);
            ranked += static_cast<int64_t>(keys.size());
        });
        // The live set is moved aside and the new one put in its place in one script, so no reader
        // ever finds no set; both renames are to names that do not exist, which is O(1).
        c.pipeline({{"EVAL", kSwapScript, "4", target_.key, fresh, old, sentinelKey()}, announcement()});
        c.pipeline({{"UNLINK", old}});
        store.scanChangedSince(since,
                               [&](const std::vector<PlayerKey>& keys) { addAll(c, target_.key, keys); });
        c.pipeline({announcement()});
        settle(c);
        return 0;
    });
    return ranked;
}

void RedisRanking::setMany(const std::vector<PlayerKey>& keys) {
    std::vector<std::vector<std::string>> cmds;
    for (size_t at = 0; at < keys.size(); at += kRebuildChunk) {
        std::vector<std::string> cmd = {"ZADD", target_.key};
        for (size_t i = at; i < std::min(keys.size(), at + kRebuildChunk); ++i) {
            cmd.push_back(std::to_string(keys[i].points));
            cmd.push_back(member(keys[i].seq));
        }
        cmds.push_back(std::move(cmd));
    }
    if (cmds.empty()) return;
    cmds.push_back(announcement());
    auto lease = pool_.acquire();
    withConn(lease, [&](Conn& c) {
        c.pipeline(cmds);
        settle(c);
        return 0;
    });
}

std::vector<std::optional<int64_t>> RedisRanking::pointsOf(const std::vector<int64_t>& seqs) {
    std::vector<std::optional<int64_t>> out;
    out.reserve(seqs.size());
    auto lease = pool_.acquire();
    withConn(lease, [&](Conn& c) {
        for (size_t at = 0; at < seqs.size(); at += kRebuildChunk) {
            std::vector<std::vector<std::string>> cmds;
            for (size_t i = at; i < std::min(seqs.size(), at + kRebuildChunk); ++i)
                cmds.push_back({"ZSCORE", target_.key, member(seqs[i])});
            for (auto& r : c.pipeline(cmds))
                out.push_back(r->r->type == REDIS_REPLY_STRING ? std::optional<int64_t>(scoreOf(r->r))
                                                               : std::nullopt);
        }
        return 0;
    });
    return out;
}

int64_t RedisRanking::size() {
    auto lease = pool_.acquire();
    return withConn(lease, [&](Conn& c) { return c.pipeline({{"ZCARD", target_.key}})[0]->r->integer; });
}

bool RedisRanking::intact() {
    auto lease = pool_.acquire();
    return withConn(lease, [&](Conn& c) {
        return c.pipeline({{"EXISTS", sentinelKey()}})[0]->r->integer == 1;
    });
}

void RedisRanking::noticeChanges() {
    std::unique_lock lock(watchMutex_);
    if (watcher_.joinable()) return;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (wakeFd_ < 0) return; // nothing is kept: every answer is read from Redis
    watcher_ = std::thread([this] { watch(); });
    subscribed_.wait_for(lock, kFirstSubscription, [this] { return noticing(); });
}

std::optional<uint64_t> RedisRanking::changeMark() {
    uint64_t mark = mark_.load();
    if (mark & 1) return std::nullopt;
    return mark;
}

bool RedisRanking::unchangedSince(uint64_t mark) {
    if (mark_.load() != mark) return false;
    int fd = watchFd_.load();
    if (fd < 0) return false;
    // The watcher moves the mark on before it reads: a socket found drained here was drained after
    // the mark moved, so the second look at the mark sees it. Data, a hang-up, an error, a socket
    // closed meanwhile (the mark has moved then too): not served.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 0) return false;
    return mark_.load() == mark;
}

void RedisRanking::watch() {
    int retry = kWatchRetryMillis;
    bool told = false;
    for (;;) {
        std::unique_ptr<Conn> conn;
        try {
            conn = connect();
            redisEnableKeepAlive(conn->c);
            try {
                // For CLIENT LIST; a user not allowed to name its connections listens all the same.
                conn->pipeline({{"CLIENT", "SETNAME", "clutch-scores:changes"}});
            } catch (const Unavailable&) {
                throw;
            } catch (const std::runtime_error&) {
            }
            conn->pipeline({{"SUBSCRIBE", target_.key + ":changed"}});
        } catch (const Unavailable&) {
            conn.reset();
        } catch (const std::exception& e) {
            // Refused (a user without the channel, say): said once, then tried again quietly.
            if (!told)
                std::fprintf(stderr, "clutch-scores: cannot listen for rank changes (%s); nothing is kept\n",
                             e.what());
            told = true;
            conn.reset();
        }
        if (conn) {
            retry = kWatchRetryMillis;
            watchFd_.store(conn->c->fd);
            {
                // Subscribed: announcements made before now were missed, so the mark moves on
                // and the names kept are forgotten.
                std::lock_guard lock(watchMutex_);
                names_.forgetAll();
                applied_.store(mark_.fetch_add(1) + 1);
            }
            subscribed_.notify_all();
            bool stopping = listen(*conn);
            mark_.fetch_add(1); // odd: nothing is kept until subscribed again
            watchFd_.store(-1);
            if (stopping) return;
            conn.reset();
        }
        pollfd wake{wakeFd_, POLLIN, 0};
        if (::poll(&wake, 1, retry) != 0) return;
        retry = std::min(retry * 2, kWatchRetryMaxMillis);
    }
}

// Counts what arrives on the subscription until it is lost (false) or the watcher is to stop (true).
bool RedisRanking::listen(Conn& conn) {
    for (;;) {
        pollfd fds[2] = {{conn.c->fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents) return true;
        if (!fds[0].revents) continue;
        // Before reading (see unchangedSince): whatever arrived is a change, or the end.
        uint64_t mark = mark_.fetch_add(2) + 2;
        if (redisBufferRead(conn.c) != REDIS_OK) return false;
        void* reply = nullptr;
        while (redisGetReplyFromReader(conn.c, &reply) == REDIS_OK && reply) {
            forgetNamesOf(static_cast<const redisReply*>(reply));
            freeReplyObject(reply);
            reply = nullptr;
        }
        if (conn.c->err) return false;
        applied_.store(mark);
    }
}

void RedisRanking::forgetNamesOf(const redisReply* r) {
    // ["message", channel, payload]; the subscription's own confirmation changes nothing.
    if (r->type != REDIS_REPLY_ARRAY || r->elements != 3 || r->element[0]->type != REDIS_REPLY_STRING ||
        std::string_view(r->element[0]->str, r->element[0]->len) != "message")
        return;
    std::string_view payload(r->element[2]->str, r->element[2]->len);
    int64_t seq = 0;
    if (payload.size() > 1 && payload.front() == 's') {
        auto [p, ec] = std::from_chars(payload.data() + 1, payload.data() + payload.size(), seq);
        if (ec == std::errc() && p == payload.data() + payload.size()) return names_.forget(seq);
    }
    names_.forgetAll();
}

NameCache* RedisRanking::nameCache() {
    return watcher_.joinable() ? &names_ : nullptr;
}

bool RedisRanking::namesCurrent() {
    // As unchangedSince(): nothing unread on the subscription, and what was read applied.
    uint64_t mark = mark_.load();
    if ((mark & 1) || applied_.load() != mark) return false;
    int fd = watchFd_.load();
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 0) return false;
    return mark_.load() == mark;
}

void RedisRanking::ping() {
    auto lease = pool_.acquire();
    withConn(lease, [&](Conn& c) { return c.pipeline({{"PING"}}).size(); });
}

int64_t RedisRanking::scanRanks(const Store::Batch& batch) {
    int64_t foreign = 0;
    auto lease = pool_.acquire();
    withConn(lease, [&](Conn& c) {
        std::string cursor = "0";
        std::vector<PlayerKey> keys;
        do {
            auto r = c.pipeline({{"ZSCAN", target_.key, cursor, "COUNT", "1000"}});
            const redisReply* top = r[0]->r;
            if (top->type != REDIS_REPLY_ARRAY || top->elements != 2)
                throw Unavailable("unexpected ZSCAN reply");
            cursor.assign(top->element[0]->str, top->element[0]->len);
            const redisReply* items = top->element[1];
            keys.clear();
            for (size_t i = 0; i + 1 < items->elements; i += 2) {
                auto seq = seqOf(std::string_view(items->element[i]->str, items->element[i]->len));
                if (seq)
                    keys.push_back({*seq, scoreOf(items->element[i + 1])});
                else
                    ++foreign;
            }
            if (!keys.empty()) batch(keys);
        } while (cursor != "0");
        return 0;
    });
    return foreign;
}

} // namespace clutch::scores
