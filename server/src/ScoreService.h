// The protocol: one form post in, one plain-text reply out. Every field is checked before
// anything is stored.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Form.h"
#include "PlausibilityBound.h"
#include "PostLimiter.h"
#include "PublicBoard.h"
#include "Ranking.h"
#include "RateLimiter.h"
#include "Store.h"

namespace clutch::scores {

class LoopReads;
class SeqCache;
class Metrics;
class RankKeeper;

// Rows in one leaderboard page.
constexpr int kPageRows = 10;
// What "l", "gr", "cl", "egg" and "ad" answer for an empty or unknown player id: neither an
// account reply nor the acknowledgement, so the game acts on nothing.
constexpr std::string_view kUnknownPlayerReply = "0";
constexpr std::string_view kAcknowledgement = "1";

struct Reply {
    Reply() = default;
    Reply(int status, std::string body) : status(status), body(std::move(body)) {}
    int status = 200;
    std::string body;
    // A cached leaderboard page, shared with the cache instead of copied; when set, it is the body.
    std::shared_ptr<const std::string> page;
    const std::string& text() const { return page ? *page : body; }
};

class ScoreService {
  public:
    // limiter may be null: no limit on registrations. cachePages keeps rendered leaderboard pages
    // and ranks until the board changes: at this process's next score post, and for a ranking
    // other instances share, at any change the ranking hears of (nothing is kept while it cannot).
    ScoreService(Store& store, Ranking& ranking, RateLimiter* limiter, bool cachePages = false);
    ~ScoreService();

    // Answers one request body from one client address. *kind is set to the message kind when it
    // is one of the known ones (for the access log, which shows nothing else of the body), before
    // anything is answered.
    using Answer = std::function<void(Reply)>;
    // Answers through done, exactly once: at once for most messages; for a score post or a
    // registration once the store has committed it, from a thread of the store's own when it has one
    // (so that this thread need not wait for the disk).
    void handleThen(std::string_view body, const std::string& clientAddress, std::string_view* kind,
                    Answer done);
    // The same on the caller's thread when it needs no waiting there, which is when neither the
    // store nor the ranking makes it wait (players and ranks in memory, writes answered from the
    // store's own thread): a login, a rank, a page, a score post or a registration. False: nothing
    // was done (done is left as it was), and handleThen on a thread that may wait is the way.
    bool handleHere(std::string_view body, const std::string& clientAddress, std::string_view* kind,
                    Answer& done);
    // With a store or a ranking that makes the caller wait (a database server), handleHere takes
    // a rank or a page all the same: it waits, without holding the caller's thread, for a reader
    // thread that reads every one waiting together (see readBatch).
    //
    // Whether handleHere answers a rank or a page (and tries the kept pages and ranks first, as
    // cachedReply does).
    bool answersHere() const { return answersHere_ || readsInBatches_; }
    // The same, waited for.
    Reply handle(std::string_view body, const std::string& clientAddress, std::string_view* kind);
    // The reply to a request that failed with this error: 503 while a backend cannot be reached.
    static Reply failed(std::exception_ptr error);

    // The reply to an "lb" whose page is cached (current, or the one being replaced while a new
    // one renders), or to a "gr" whose answer is cached and current, without touching a database
    // or waiting; nothing for any other body.
    std::optional<Reply> cachedReply(std::string_view body, std::string_view* kind);

    // Empty when the database and the ranking answer; else why not.
    std::string health();
    // Empty when the ranks are whole; else what is being repaired (the service still answers).
    std::string degraded();

    // Posts of each kind per player id are limited by this one from now on (null: no limit).
    void limitPostsWith(PostLimiter* limiter) { postLimiter_ = limiter; }

    // Score posts far above what the game allows for the account's age are held by this bound from
    // now on (null: none is): stored, but kept off the public board; the player's own rank is
    // answered as if they were not.
    void holdWith(const PlausibilityBound* bound) { bound_ = bound; }
    // Score posts held so far.
    uint64_t heldPosts() const { return heldPosts_.load(std::memory_order_relaxed); }

    // Every reply served from the kept pages and ranks is counted as a cache hit in these metrics
    // from now on (null: none).
    void meterWith(Metrics* metrics) { metrics_ = metrics; }
    // Ranks and pages read on a reactor's own loop so far (see readOnLoop).
    uint64_t readsOnLoops() const { return readsOnLoops_.load(std::memory_order_relaxed); }
    // Registrations refused by the limiter so far.
    uint64_t refusedRegistrations() const { return refusedRegistrations_.load(std::memory_order_relaxed); }

    // A change to a player made outside a score post (an operator's, or the player's own deletion):
    // the ranks follow it (points, or nothing for a deleted player) and every instance's kept pages
    // and ranks are renewed, as after a post.
    void changed(int64_t seq, std::optional<int64_t> points);

    // A shared ranking's keeper: a rank update that fails after its write was committed is handed
    // to it (and the write acknowledged) instead of failing the request.
    void keepRanksWith(RankKeeper* keeper) { keeper_ = keeper; }
    // Two posts for one player are applied to the store and the ranking in the same order.
    std::mutex& playerLock(const std::string& pid);

  private:
    // The reply when it is ready now; nothing when done has been handed to a write.
    std::optional<Reply> cachedReply(const DecodedForm& form, std::string_view* kind);
    void answer(const DecodedForm& form, const std::string& client, std::string_view* kind, Answer done);
    std::optional<Reply> start(const DecodedForm& form, const std::string& client, std::string_view* kind,
                               Answer& done);
    Reply login(const std::string& pid);
    void uploadThen(const std::string& pid, const std::string& name, int64_t points,
                    const std::string& client, Answer done);
    void registerThen(const std::string& name, const std::string& client, Answer done, int draw = 0);
    Reply counter(const std::string& pid, Counter counter, int64_t value);
    Reply video(const std::string& pid);
    Reply leaderboard(int64_t offset);
    Reply ownRank(const std::string& pid);
    Reply removePlayer(const std::string& pid);
    void rank(const std::string& pid, int64_t seq, int64_t points);

    std::string renderPage(int64_t offset);
    // Appends the page's rows with these names (found by seq; a row without one is left out).
    static void appendRows(const std::vector<RankEntry>& page, const std::vector<BoardName>& names,
                           std::string& out);
    // A row's text before its points: "PUBLICID;NAME;".
    static std::string rowText(const BoardName& name);
    // A row's points and the ";" that ends the row.
    static void appendPoints(int64_t points, std::string& out);
    // The reply to a "gr", kept for the player while the ranks are as they were at the mark.
    Reply keptRank(const std::string& pid, std::string text, uint64_t generation,
                   std::optional<uint64_t> mark);
    // Keeps a page read while the ranks were as they were at the mark.
    void keepPage(int64_t offset, uint64_t generation, uint64_t mark,
                  std::shared_ptr<const std::string> page);

    // A rank ("gr", page false) or a page ("lb") waiting for a reader thread.
    struct WaitingRead {
        bool page = false;
        std::string pid;
        int64_t offset = 0;
        Answer done;
    };
    void readLater(WaitingRead read);
    // The same read on the current reactor's loop, without waiting for a thread (LoopReads), when
    // the backends allow it and the loop's connections are up; false: not started.
    bool readOnLoop(WaitingRead& read);
    struct RankRead;
    void rankOnLoop(LoopReads& loop, const std::string& pid, Answer done);
    // The rank read with the player looked for in the database first (putBack: the rank set did
    // not have its kept seq, so the player is put back into it if the database has it).
    void rankFromDatabase(LoopReads& loop, const std::shared_ptr<RankRead>& read, bool putBack);
    struct PageRead;
    void pageOnLoop(LoopReads& loop, int64_t offset, Answer done);
    void pageRowsOnLoop(LoopReads& loop, const std::shared_ptr<PageRead>& read);
    void readInBatches();
    // Answers the reads: the players' seqs in one query, their ranks and the pages in one
    // pipeline each, the pages' names in one query.
    void readBatch(std::vector<WaitingRead>& batch);
    void servedFromCache(std::string_view kind);
    std::shared_ptr<const std::string> cachedPage(int64_t offset);
    void boardChanged() { generation_.fetch_add(1, std::memory_order_release); }
    // Whether an answer kept at this generation and ranking mark is still the board's.
    bool current(uint64_t generation, uint64_t mark) {
        return generation == generation_.load(std::memory_order_acquire) && ranking_.unchangedSince(mark);
    }

    Store& store_;
    Ranking& ranking_;
    RateLimiter* limiter_;
    bool cachePages_;
    bool answersHere_;
    RankKeeper* keeper_ = nullptr;
    PostLimiter* postLimiter_ = nullptr;
    const PlausibilityBound* bound_ = nullptr;
    std::atomic<uint64_t> heldPosts_{0};
    std::atomic<uint64_t> refusedRegistrations_{0};
    Metrics* metrics_ = nullptr;
    PublicBoard board_;

    // Rendered pages, each current while no post has changed the board since it was rendered. A page
    // is what the leaderboard screen asks for most, and one page costs ten row look-ups. A stale page
    // is rendered again by one request; the others are served the stale one meanwhile, so a stream
    // of posts never makes the readers wait. With a ranking other instances share, a page is never
    // served once stale (a post to another instance must show at once): the others render their
    // own meanwhile, without keeping it.
    struct CachedPage {
        std::mutex mutex;
        std::condition_variable rendered;
        bool rendering = false;
        uint64_t generation = 0;
        uint64_t mark = 0; // the ranking's
        int64_t offset = 0;
        std::shared_ptr<const std::string> text; // null: none rendered yet
    };
    static constexpr size_t kCachedPages = 64;
    std::array<CachedPage, kCachedPages> pages_;
    std::atomic<uint64_t> generation_{0};
    // Recent "gr" answers, each current while no post has changed the board since it was made: a
    // player's screen asks for its own rank again and again, and each answer costs a database
    // look-up of the id. Unlike a page, a stale answer is never served.
    struct CachedRank {
        std::mutex mutex;
        uint64_t generation = 0;
        uint64_t mark = 0; // the ranking's
        std::string pid;   // empty: none made yet
        std::shared_ptr<const std::string> text;
    };
    static constexpr size_t kCachedRanks = 1024;
    std::array<CachedRank, kCachedRanks> ranks_;
    CachedRank& rankSlot(std::string_view pid) {
        return ranks_[std::hash<std::string_view>{}(pid) % kCachedRanks];
    }
    static constexpr size_t kPlayerLockStripes = 64;
    std::array<std::mutex, kPlayerLockStripes> playerLocks_;

    bool readsInBatches_;
    std::string loopDatabase_, loopRedis_; // where LoopReads connect; empty: they do not
    // The seqs of players whose rank was read on the loops: a rank then costs one Redis call.
    std::unique_ptr<SeqCache> seqs_;
    std::atomic<uint64_t> readsOnLoops_{0};
    std::mutex readsMutex_;
    std::condition_variable readsWake_;
    std::vector<WaitingRead> waitingReads_;
    int idleReaders_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> readers_;
};

} // namespace clutch::scores
