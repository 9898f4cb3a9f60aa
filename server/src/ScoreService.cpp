// The protocol's messages and replies.
#include "ScoreService.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <future>

#include "Form.h"
#include "HttpServer.h"
#include "LoopReads.h"
#include "Metrics.h"
#include "NameCache.h"
#include "PlayerId.h"
#include "RankKeeper.h"
#include "SeqCache.h"
#include "clutch_scores/PublicId.h"

namespace clutch::scores {

namespace {

// Ids this server issues are "ID_" and 32 hex digits; anything much longer cannot be one, and is
// treated as unknown without asking the database.
constexpr size_t kMaxPlayerIdLength = 64;
// A fresh id colliding with an existing one takes 2^64 registrations to become likely; a few
// draws are therefore more than enough.
constexpr int kIdDraws = 4;

constexpr std::array<std::string_view, 8> kKinds = {"l", "u", "cl", "egg", "ad", "lb", "gr", "del"};

Reply bad(std::string reason) {
    return {400, std::move(reason)};
}

// An id is ASCII letters, digits and "_": anything else (invalid UTF-8 among it) is an unknown id
// on every backend, without asking a database that would refuse the bytes.
bool couldBeId(const std::string& pid) {
    if (pid.size() > kMaxPlayerIdLength || pid.compare(0, 3, "ID_") != 0) return false;
    for (unsigned char c : pid)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

struct Fields {
    const DecodedForm& form;
    std::string error;

    std::string text(std::string_view name) const {
        const std::string* v = form.find(name);
        return v ? *v : std::string();
    }
    bool has(std::string_view name) {
        if (form.find(name)) return true;
        error = "missing field " + std::string(name);
        return false;
    }
    bool number(std::string_view name, int64_t& out) {
        if (!has(name)) return false;
        auto v = parseWholeNumber(*form.find(name));
        if (!v) {
            error =
                std::string(name) + " must be a whole number from 0 to " + std::to_string(kMaxWholeNumber);
            return false;
        }
        out = *v;
        return true;
    }
};

} // namespace

namespace {
// Players whose seqs the loops keep: 48 MiB at most.
constexpr size_t kKeptSeqs = size_t{1} << 21;
} // namespace

ScoreService::ScoreService(Store& store, Ranking& ranking, RateLimiter* limiter, bool cachePages)
    : store_(store), ranking_(ranking), limiter_(limiter), cachePages_(cachePages),
      answersHere_(store.answersWithoutWaiting() && ranking.inProcess()), board_(store, ranking),
      readsInBatches_(!answersHere_) {
    if (cachePages_) ranking_.noticeChanges();
    if (readsInBatches_ && !store.readerUrl().empty() && parseRedisUrl(ranking.readerUrl())) {
        loopDatabase_ = store.readerUrl();
        loopRedis_ = ranking.readerUrl();
        seqs_ = std::make_unique<SeqCache>(kKeptSeqs);
    }
}

ScoreService::~ScoreService() {
    {
        std::lock_guard lock(readsMutex_);
        stopping_ = true;
    }
    readsWake_.notify_all();
    for (auto& t : readers_) t.join();
}

std::mutex& ScoreService::playerLock(const std::string& pid) {
    return playerLocks_[std::hash<std::string>{}(pid) % kPlayerLockStripes];
}

Reply ScoreService::failed(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Unavailable&) {
        return {503, "storage unavailable, try again later"};
    } catch (...) {
        return {500, "internal error"};
    }
}

Reply ScoreService::handle(std::string_view body, const std::string& client, std::string_view* kind) {
    std::promise<Reply> answer;
    handleThen(body, client, kind, [&answer](Reply r) { answer.set_value(std::move(r)); });
    return answer.get_future().get();
}

void ScoreService::handleThen(std::string_view body, const std::string& client, std::string_view* kind,
                              Answer done) {
    if (body.size() > kMaxBodyBytes) return done({413, "body too large"});
    answer(decodeForm(body), client, kind, std::move(done));
}

bool ScoreService::handleHere(std::string_view body, const std::string& client, std::string_view* kind,
                              Answer& done) {
    if (!answersHere() || body.size() > kMaxBodyBytes) return false;
    DecodedForm form = decodeForm(body);
    const std::string* f = form.ok ? form.find("f") : nullptr;
    bool read = f && (*f == "gr" || *f == "lb");
    if (!f || (!read && (!answersHere_ || (*f != "l" && *f != "u")))) return false;
    if (auto kept = cachedReply(form, kind)) {
        done(std::move(*kept));
        return true;
    }
    if (answersHere_) {
        answer(form, client, kind, std::move(done));
        return true;
    }
    // A rank or a page waits for a reader thread; a request answered without reading anything (an
    // id that cannot be one, a page that is not a number) is answered now.
    WaitingRead wait;
    wait.page = *f == "lb";
    if (wait.page) {
        const std::string* p = form.find("p");
        auto offset = p ? parseWholeNumber(*p) : std::nullopt;
        if (!offset) {
            answer(form, client, kind, std::move(done));
            return true;
        }
        wait.offset = *offset;
    } else {
        const std::string* pid = form.find("pid");
        if (!pid || !couldBeId(*pid)) {
            answer(form, client, kind, std::move(done));
            return true;
        }
        wait.pid = *pid;
    }
    if (kind) *kind = wait.page ? kKinds[5] : kKinds[6];
    wait.done = std::move(done);
    if (!readOnLoop(wait)) readLater(std::move(wait));
    return true;
}

namespace {
// PostgreSQL connections of each reactor's loop: while one query is under way, the next goes on
// another.
constexpr int kLoopDatabaseLinks = 2;
} // namespace

bool ScoreService::readOnLoop(WaitingRead& read) {
    boost::asio::io_context* io = loopDatabase_.empty() ? nullptr : currentLoop();
    if (!io) return false;
    auto* loop = static_cast<LoopReads*>(loopLocal(this));
    if (!loop) {
        auto made =
            std::make_unique<LoopReads>(*io, loopDatabase_, *parseRedisUrl(loopRedis_), kLoopDatabaseLinks);
        loop = made.get();
        keepOnLoop(this, std::move(made));
    }
    if (!loop->ready()) return false;
    readsOnLoops_.fetch_add(1, std::memory_order_relaxed);
    if (read.page)
        pageOnLoop(*loop, read.offset, std::move(read.done));
    else
        rankOnLoop(*loop, read.pid, std::move(read.done));
    return true;
}

struct ScoreService::RankRead {
    std::string pid;
    Answer done;
    uint64_t generation = 0;
    std::optional<uint64_t> mark, offMark;
    std::optional<std::vector<PlayerKey>> off;
    PlayerKey key;
    // A rank by a kept seq: the reads still to answer, what Redis answered, the first failure.
    int waiting = 0;
    std::optional<RankOf> got;
    std::exception_ptr error;
    void answer(RankOf r, ScoreService& service) {
        r = PublicBoard::publicRank(r, key.seq, *off);
        done(
            service.keptRank(pid, std::to_string(r.rank) + ";" + std::to_string(r.points), generation, mark));
    }
};

void ScoreService::rankOnLoop(LoopReads& loop, const std::string& pid, Answer done) {
    auto read = std::make_shared<RankRead>();
    read->pid = pid;
    read->done = std::move(done);
    // Read before the reads: a post that lands meanwhile leaves the answer marked older than it is.
    read->generation = generation_.load(std::memory_order_acquire);
    read->mark = cachePages_ ? ranking_.changeMark() : std::nullopt;
    read->offMark = ranking_.changeMark();
    read->off = board_.keptOffBoard();
    std::optional<int64_t> seq = seqs_->find(pid);
    if (!seq) return rankFromDatabase(loop, read, false);
    read->key.seq = *seq;
    // The list off the board, when an announcement has dropped the kept one, is read beside the
    // rank rather than before it.
    read->waiting = read->off ? 1 : 2;
    auto both = [this, &loop, read] {
        if (--read->waiting > 0) return;
        if (read->error) return read->done(failed(read->error));
        if (read->got) return read->answer(*read->got, *this);
        // Deleted, or lost by the set (a Redis restart without persistence): the database says which.
        rankFromDatabase(loop, read, true);
    };
    if (!read->off)
        loop.players({}, {}, true, [this, read, both](LoopReads::Players p, std::exception_ptr error) {
            if (error) {
                read->error = error;
            } else {
                board_.keepOffBoard(read->offMark, p.offBoard);
                read->off = std::move(p.offBoard);
            }
            both();
        });
    loop.rankOf(*seq, std::nullopt, [read, both](std::optional<RankOf> r, std::exception_ptr error) {
        if (error)
            read->error = error;
        else
            read->got = r;
        both();
    });
}

void ScoreService::rankFromDatabase(LoopReads& loop, const std::shared_ptr<RankRead>& read, bool putBack) {
    loop.players(read->pid, {}, !read->off,
                 [this, &loop, read, putBack](LoopReads::Players p, std::exception_ptr error) {
                     if (error) return read->done(failed(error));
                     if (!p.found) {
                         seqs_->forget(read->pid);
                         return read->done({200, std::string(kUnknownPlayerReply)});
                     }
                     if (!read->off) {
                         board_.keepOffBoard(read->offMark, p.offBoard);
                         read->off = std::move(p.offBoard);
                     }
                     read->key = *p.found;
                     seqs_->keep(read->pid, read->key.seq);
                     auto putBackThen = [this, read](std::optional<RankOf> again, std::exception_ptr error) {
                         if (error) return read->done(failed(error));
                         if (!again)
                             return read->done(
                                 failed(std::make_exception_ptr(Unavailable("Redis lost the player again"))));
                         read->answer(*again, *this);
                     };
                     if (putBack) return loop.rankOf(read->key.seq, read->key.points, putBackThen);
                     loop.rankOf(
                         read->key.seq, std::nullopt,
                         [&loop, read, putBackThen](std::optional<RankOf> r, std::exception_ptr error) {
                             if (error) return read->done(failed(error));
                             if (r) return putBackThen(r, nullptr);
                             // The set has lost this player (a Redis restart without
                             // persistence): put back with the stored points.
                             loop.rankOf(read->key.seq, read->key.points, putBackThen);
                         });
                 });
}

struct ScoreService::PageRead {
    int64_t offset = 0, start = 0;
    Answer done;
    uint64_t generation = 0;
    std::optional<uint64_t> mark;
    std::vector<PlayerKey> off;
};

void ScoreService::pageOnLoop(LoopReads& loop, int64_t offset, Answer done) {
    auto read = std::make_shared<PageRead>();
    read->offset = read->start = offset;
    read->done = std::move(done);
    read->generation = generation_.load(std::memory_order_acquire);
    read->mark = cachePages_ ? ranking_.changeMark() : std::nullopt;
    if (auto kept = board_.keptOffBoard()) {
        read->off = std::move(*kept);
        return pageRowsOnLoop(loop, read);
    }
    std::optional<uint64_t> offMark = ranking_.changeMark();
    loop.players({}, {}, true, [this, &loop, read, offMark](LoopReads::Players p, std::exception_ptr error) {
        if (error) return read->done(failed(error));
        read->off = std::move(p.offBoard);
        board_.keepOffBoard(offMark, read->off);
        pageRowsOnLoop(loop, read);
    });
}

void ScoreService::pageRowsOnLoop(LoopReads& loop, const std::shared_ptr<PageRead>& read) {
    int wanted = kPageRows + static_cast<int>(read->off.size());
    loop.page(
        read->start, wanted, [this, &loop, read](std::vector<RankEntry> rows, std::exception_ptr error) {
            if (error) return read->done(failed(error));
            if (!PublicBoard::pageStarts(read->offset, read->start, rows, read->off))
                return pageRowsOnLoop(loop, read);
            rows = PublicBoard::publicRows(rows, read->off, kPageRows);
            NameCache* names = ranking_.nameCache();
            bool kept = names && ranking_.namesCurrent();
            auto finish = [this, read](std::string out) {
                auto page = std::make_shared<const std::string>(std::move(out));
                if (read->mark) keepPage(read->offset, read->generation, *read->mark, page);
                Reply r;
                r.page = std::move(page);
                read->done(std::move(r));
            };
            // Every row's name kept, as on a board read a while: written straight into the page.
            if (kept) {
                std::string out;
                out.reserve(64 * rows.size());
                bool all = true;
                for (const RankEntry& row : rows) {
                    if (!(all = names->appendTo(row.seq, out))) break;
                    appendPoints(row.points, out);
                }
                if (all) return finish(std::move(out));
            }
            // Each row's "PUBLICID;NAME;": kept ones first, the others from the database.
            std::vector<std::optional<std::string>> texts(rows.size());
            std::vector<int64_t> missing;
            std::vector<size_t> missingAt;
            for (size_t i = 0; i < rows.size(); ++i) {
                if (kept) texts[i] = names->find(rows[i].seq);
                if (texts[i]) continue;
                missing.push_back(rows[i].seq);
                missingAt.push_back(i);
            }
            auto answer = [finish,
                           rows = std::move(rows)](const std::vector<std::optional<std::string>>& texts) {
                std::string out;
                out.reserve(64 * rows.size());
                for (size_t i = 0; i < rows.size(); ++i) {
                    // Ranked but not stored: only a foreign entry in a shared rank set.
                    if (!texts[i]) continue;
                    out += *texts[i];
                    appendPoints(rows[i].points, out);
                }
                finish(std::move(out));
            };
            if (missing.empty()) return answer(texts);
            // Taken before the read: a name announced meanwhile is not kept.
            NameCache::Ticket ticket = names ? names->ticket(missing) : NameCache::Ticket{};
            std::vector<int64_t> seqs = missing;
            loop.players(
                {}, std::move(seqs), false,
                [read, names, ticket = std::move(ticket), missing = std::move(missing),
                 missingAt = std::move(missingAt), texts = std::move(texts),
                 answer = std::move(answer)](LoopReads::Players p, std::exception_ptr error) mutable {
                    if (error) return read->done(failed(error));
                    for (size_t k = 0; k < missing.size(); ++k) {
                        auto it =
                            std::lower_bound(p.names.begin(), p.names.end(), missing[k],
                                             [](const BoardName& n, int64_t seq) { return n.seq < seq; });
                        if (it == p.names.end() || it->seq != missing[k]) continue;
                        texts[missingAt[k]] = rowText(*it);
                        if (names) names->keep(ticket, missing, k, *texts[missingAt[k]]);
                    }
                    answer(texts);
                });
        });
}

void ScoreService::answer(const DecodedForm& form, const std::string& client, std::string_view* kind,
                          Answer done) {
    std::optional<Reply> now;
    try {
        now = start(form, client, kind, done);
    } catch (...) {
        now = failed(std::current_exception());
    }
    if (now) done(std::move(*now));
}

std::optional<Reply> ScoreService::start(const DecodedForm& form, const std::string& client,
                                         std::string_view* kind, Answer& done) {
    if (!form.ok) return bad(form.error);
    Fields in{form, {}};
    const std::string* f = form.find("f");
    if (!f) return bad("missing field f");
    std::string_view known;
    for (auto k : kKinds)
        if (*f == k) known = k;
    if (known.empty()) return bad("unknown message kind f");
    if (kind) *kind = known;

    std::string pid = in.text("pid");
    int64_t n = 0;
    // A post over its player's limit changes nothing. A registration (no id) is limited per
    // address instead.
    auto limited = [&](PostKind postKind) {
        return postLimiter_ && !pid.empty() && !postLimiter_->allow(postKind, pid);
    };
    auto tooMany = [] { return Reply{429, "too many posts for this player, try again later"}; };
    if (known == "l") return login(pid);
    if (known == "u") {
        if (!in.has("n") || !in.number("s", n)) return bad(in.error);
        if (limited(PostKind::Score)) return tooMany();
        uploadThen(pid, sanitizeName(in.text("n")), n, client, std::move(done));
        return std::nullopt;
    }
    if (known == "cl" || known == "egg") {
        if (!in.number("s", n)) return bad(in.error);
        if (limited(known == "cl" ? PostKind::Presses : PostKind::Eggs)) return tooMany();
        return counter(pid, known == "cl" ? Counter::Presses : Counter::Eggs, n);
    }
    if (known == "ad") return limited(PostKind::Video) ? tooMany() : video(pid);
    if (known == "del") return removePlayer(pid);
    if (known == "lb") {
        if (!in.number("p", n)) return bad(in.error);
        return leaderboard(n);
    }
    return ownRank(pid);
}

Reply ScoreService::login(const std::string& pid) {
    if (!couldBeId(pid) || !store_.find(pid)) return {200, std::string(kUnknownPlayerReply)};
    return {200, std::string(kAcknowledgement)};
}

void ScoreService::uploadThen(const std::string& pid, const std::string& name, int64_t points,
                              const std::string& client, Answer done) {
    // A new player has no points yet, whatever the post says: the game registers with 0, and a
    // registration with more would be a way onto the top of the board.
    if (!couldBeId(pid)) return registerThen(name, client, std::move(done));
    HoldRule hold;
    if (bound_) hold = [bound = bound_](int64_t age, int64_t p) { return bound->holds(age, p); };
    // Two posts for one player reach the store and the ranking in the same order: a store that
    // answers from a thread of its own answers in the order of its commits, and one that answers at
    // once does so under the player's lock.
    std::lock_guard lock(playerLock(pid));
    store_.updateThen(pid, name, points, hold,
                      [this, pid, name, points, client, done = std::move(done)](
                          std::optional<Posted> posted, std::exception_ptr error) mutable {
                          if (error) {
                              // The database went away mid-write: the update may have been committed all the
                              // same, so the rank is set again from whatever the database holds once it
                              // answers.
                              if (keeper_ && failed(error).status == 503) keeper_->failed(pid);
                              return done(failed(error));
                          }
                          if (!posted) return registerThen(name, client, std::move(done));
                          Reply reply{200, std::string(kAcknowledgement)};
                          try {
                              if (posted->held) heldPosts_.fetch_add(1, std::memory_order_relaxed);
                              rank(pid, posted->seq, points);
                              boardChanged();
                          } catch (...) {
                              reply = failed(std::current_exception());
                          }
                          done(std::move(reply));
                      });
}

void ScoreService::rank(const std::string& pid, int64_t seq, int64_t points) {
    if (!keeper_) return ranking_.set(seq, points);
    try {
        ranking_.set(seq, points);
    } catch (const std::exception&) {
        // The write is committed: it is acknowledged, and its rank follows once Redis answers.
        keeper_->failed(pid);
    }
}

Reply ScoreService::removePlayer(const std::string& pid) {
    if (couldBeId(pid)) {
        std::lock_guard lock(playerLock(pid));
        if (seqs_) seqs_->forget(pid);
        if (auto seq = store_.removeById(pid)) {
            try {
                changed(*seq, std::nullopt);
            } catch (const std::exception&) {
                // The row is gone, which is what the player asked for; a rank left behind is found
                // by the rank keeper's comparison with the database and taken off.
                boardChanged();
            }
        }
    }
    // Done, also for an id that was never known or is gone already: the player is not there.
    return {200, std::string(kAcknowledgement)};
}

void ScoreService::changed(int64_t seq, std::optional<int64_t> points) {
    // For a shared ranking the change is announced to every instance, even when the rank stays.
    if (points)
        ranking_.set(seq, *points);
    else
        ranking_.remove(seq);
    boardChanged();
}

void ScoreService::registerThen(const std::string& name, const std::string& client, Answer done, int draw) {
    if (draw == 0) {
        if (Limit hit = limiter_ ? limiter_->take(client) : Limit::None; hit != Limit::None) {
            refusedRegistrations_.fetch_add(1, std::memory_order_relaxed);
            return done({429, refusalText(hit)});
        }
    }
    if (draw == kIdDraws) return done({500, "could not issue a player id"});
    std::string id = newPlayerId();
    store_.createThen({id, name, 0}, [this, id, name, client, draw, done = std::move(done)](
                                         std::optional<int64_t> seq, std::exception_ptr error) mutable {
        if (error) return done(failed(error));
        // Taken: another draw.
        if (!seq) return registerThen(name, client, std::move(done), draw + 1);
        Reply reply{200, id};
        try {
            rank(id, *seq, 0);
            boardChanged();
        } catch (...) {
            reply = failed(std::current_exception());
        }
        done(std::move(reply));
    });
}

Reply ScoreService::counter(const std::string& pid, Counter which, int64_t value) {
    bool known = couldBeId(pid) && store_.setCounter(pid, which, value);
    return {200, std::string(known ? kAcknowledgement : kUnknownPlayerReply)};
}

Reply ScoreService::video(const std::string& pid) {
    bool known = couldBeId(pid) && store_.addVideo(pid);
    return {200, std::string(known ? kAcknowledgement : kUnknownPlayerReply)};
}

Reply ScoreService::ownRank(const std::string& pid) {
    if (!couldBeId(pid)) return {200, std::string(kUnknownPlayerReply)};
    // Read before the look-up: a post that lands meanwhile leaves the answer marked older than it is.
    uint64_t generation = generation_.load(std::memory_order_acquire);
    std::optional<uint64_t> mark = cachePages_ ? ranking_.changeMark() : std::nullopt;
    auto key = store_.find(pid);
    if (!key) return {200, std::string(kUnknownPlayerReply)};
    RankOf r = board_.rankOf(key->seq, key->points);
    return keptRank(pid, std::to_string(r.rank) + ";" + std::to_string(r.points), generation, mark);
}

std::string ScoreService::degraded() {
    return keeper_ ? keeper_->degraded() : std::string();
}

namespace {
// A pooled connection that was cut while its server was away fails once and is reopened by the
// next lease: the server is down only when a second try, on a fresh connection, fails too.
template <class Ping> bool answers(Ping&& ping) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            ping();
            return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}
} // namespace

std::string ScoreService::health() {
    if (!answers([&] { store_.ping(); })) return "database unavailable";
    if (!answers([&] { ranking_.ping(); })) return "ranking unavailable";
    return {};
}

} // namespace clutch::scores
