// The rank keeper's background thread.
#include "RankKeeper.h"

#include "RankAudit.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace clutch::scores {

namespace {

// Past this many players found to differ, the set is rebuilt rather than repaired one by one.
constexpr size_t kMaxAuditRepairs = 10000;

} // namespace

RankKeeper::RankKeeper(Store& store, RedisRanking& ranking, PlayerLock lock, Options options)
    : store_(store), ranking_(ranking), lock_(std::move(lock)), options_(options) {
    worker_.start([this] { loop(); });
}

RankKeeper::~RankKeeper() {
    worker_.stop();
}

void RankKeeper::failed(const std::string& pid) {
    {
        auto lock = worker_.lock();
        queue_.insert(pid);
    }
    worker_.wake();
}

std::string RankKeeper::degraded() {
    auto lock = worker_.lock();
    if (rebuilding_) return "degraded: ranks being rebuilt";
    if (!queue_.empty())
        return "degraded: " + std::to_string(queue_.size()) + " rank updates waiting for Redis";
    return {};
}

size_t RankKeeper::pending() {
    auto lock = worker_.lock();
    return queue_.size();
}

void RankKeeper::repairQueued() {
    std::vector<std::string> pids;
    {
        auto lock = worker_.lock();
        pids.assign(queue_.begin(), queue_.end());
    }
    for (const auto& pid : pids) {
        try {
            std::lock_guard player(lock_(pid));
            // The database's points now: a later post for the player may have been stored since.
            if (auto key = store_.find(pid)) {
                ranking_.set(key->seq, key->points);
                repairs_.fetch_add(1, std::memory_order_relaxed);
            }
        } catch (const std::exception&) {
            return; // still down: the rest waits for the next round
        }
        auto lock = worker_.lock();
        queue_.erase(pid);
    }
}

void RankKeeper::check(bool& mismatchedBefore) {
    bool rebuild = false;
    try {
        if (!ranking_.intact()) {
            rebuild = true;
        } else {
            bool mismatched = ranking_.size() != store_.count();
            // Once may be a registration between its commit and its rank update; twice in a row
            // (or a set Redis has lost) is drift.
            rebuild = mismatched && mismatchedBefore;
            mismatchedBefore = mismatched;
        }
    } catch (const std::exception&) {
        return;
    }
    if (!rebuild) return;
    if (this->rebuild()) mismatchedBefore = false;
}

bool RankKeeper::rebuild() {
    {
        auto lock = worker_.lock();
        rebuilding_ = true;
    }
    bool done = false;
    try {
        int64_t n = ranking_.rebuild(store_);
        std::fprintf(stderr, "clutch-scores: ranks rebuilt from the database (%lld players)\n",
                     static_cast<long long>(n));
        rebuilds_.fetch_add(1, std::memory_order_relaxed);
        done = true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "clutch-scores: rebuilding the ranks failed: %s\n", e.what());
    }
    auto lock = worker_.lock();
    rebuilding_ = false;
    return done;
}

// Every player on both sides: finds what neither the count nor the recent changes show, such as a
// stale score of a player who has not played since. A player missing or stale is repaired as a
// failed rank update is, with the database's points at that moment under the player's lock, so a
// post racing the audit (which shows as a difference too) is only set again to what it already
// is. A member the database does not have, or more differences than are worth one at a time, and
// the set is rebuilt.
void RankKeeper::audit() {
    std::vector<int64_t> drifted;
    bool rebuild = false;
    RankAudit found;
    try {
        int64_t foreign = 0;
        found = auditRanks([&](const Store::Batch& batch) { foreign = ranking_.scanRanks(batch); },
                           [&](const Store::Batch& batch) { store_.scan(batch); },
                           static_cast<size_t>(std::max<int64_t>(0, ranking_.size())),
                           [&](const RankDifference& d) {
                               if (!d.stored || drifted.size() >= kMaxAuditRepairs)
                                   rebuild = true;
                               else
                                   drifted.push_back(d.seq);
                           });
        found.extra += foreign;
        rebuild = rebuild || foreign > 0;
    } catch (const std::exception&) {
        return; // a backend away: the next audit
    }
    if (!found.drift()) return;
    std::fprintf(stderr, "clutch-scores: rank audit: %lld missing, %lld stale, %lld extra; %s\n",
                 static_cast<long long>(found.missing), static_cast<long long>(found.stale),
                 static_cast<long long>(found.extra), rebuild ? "rebuilding the ranks" : "repairing them");
    if (rebuild) {
        this->rebuild();
        return;
    }
    try {
        auto names = store_.names(drifted);
        auto lock = worker_.lock();
        for (const auto& n : names) queue_.insert(n.id);
    } catch (const std::exception&) {
    }
}

// Compares the players changed since then with their ranks. A post sets the rank within moments of
// its commit, so a difference still there, with the same points in the database, a whole check
// interval later is drift (a rank update lost with a killed instance, one overwritten by a rebuild's
// catch-up racing a post, a write whose outcome the database never told): it is set again.
void RankKeeper::settleRecent(int64_t sinceMillis) {
    std::vector<PlayerKey> changed;
    try {
        store_.scanChangedSince(sinceMillis, [&](const std::vector<PlayerKey>& keys) {
            changed.insert(changed.end(), keys.begin(), keys.end());
        });
        std::vector<int64_t> seqs;
        seqs.reserve(changed.size());
        for (const auto& k : changed) seqs.push_back(k.seq);
        auto ranked = ranking_.pointsOf(seqs);
        std::map<int64_t, int64_t> suspects;
        std::vector<PlayerKey> drifted;
        for (size_t i = 0; i < changed.size(); ++i) {
            if (ranked[i] == changed[i].points) continue;
            auto before = suspects_.find(changed[i].seq);
            if (before != suspects_.end() && before->second == changed[i].points)
                drifted.push_back(changed[i]);
            else
                suspects.emplace(changed[i].seq, changed[i].points);
        }
        if (!drifted.empty()) {
            ranking_.setMany(drifted);
            repairs_.fetch_add(drifted.size(), std::memory_order_relaxed);
        }
        suspects_ = std::move(suspects);
    } catch (const std::exception&) {
    }
}

void RankKeeper::loop() {
    using Clock = std::chrono::steady_clock;
    bool recentApplied = false, mismatchedBefore = false;
    auto nextCheck = Clock::now();
    auto nextAudit = Clock::now() + options_.auditInterval;
    int64_t startMillis = 0, lastCheckMillis = 0;
    try {
        startMillis = store_.clockMillis();
    } catch (const std::exception&) {
    }
    auto lock = worker_.lock();
    while (!worker_.stopping()) {
        lock.unlock();
        if (!recentApplied) {
            try {
                store_.scanChangedSince(startMillis - options_.recentAtStart.count(),
                                        [&](const std::vector<PlayerKey>& keys) { ranking_.setMany(keys); });
                recentApplied = true;
            } catch (const std::exception&) {
            }
        }
        repairQueued();
        if (Clock::now() >= nextCheck) {
            check(mismatchedBefore);
            // Three intervals back: each change is looked at in at least two checks in a row.
            int64_t now = 0;
            try {
                now = store_.clockMillis();
            } catch (const std::exception&) {
            }
            if (now > 0) {
                int64_t since = lastCheckMillis > 0 ? lastCheckMillis - 3 * options_.checkInterval.count()
                                                    : startMillis - options_.recentAtStart.count();
                settleRecent(since);
                lastCheckMillis = now;
            }
            nextCheck = Clock::now() + options_.checkInterval;
        }
        if (options_.auditInterval.count() > 0 && Clock::now() >= nextAudit) {
            audit();
            nextAudit = Clock::now() + options_.auditInterval;
        }
        lock.lock();
        worker_.sleepFor(lock, options_.repairInterval);
    }
}

} // namespace clutch::scores
