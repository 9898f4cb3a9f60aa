// The reads that wait for the database on reader threads of their own, answered in batches: a
// thread takes every read waiting when it is free, so that under load one query answers many.
#include "ScoreService.h"

#include <algorithm>
#include <thread>

namespace clutch::scores {

namespace {
// Reads waiting together are answered together, up to this many in one batch.
constexpr size_t kMaxBatch = 256;
// Reader threads: each takes every read waiting when it is free.
int readerThreads() {
    // hardware_concurrency may return 0 when it is unknown, and the lower bound still gives 2
    // threads. 12 cores give 6, and 32 give 8.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 2u, 8u));
}
} // namespace

void ScoreService::readLater(WaitingRead read) {
    bool wake = false;
    {
        std::lock_guard lock(readsMutex_);
        // The threads start with the first read, under the lock, so only one caller creates them.
        // They block on the mutex until this read is queued and then find it without a wake-up.
        if (readers_.empty())
            for (int i = 0; i < readerThreads(); ++i) readers_.emplace_back([this] { readInBatches(); });
        waitingReads_.push_back(std::move(read));
        // A reader already woken takes what comes meanwhile with it.
        wake = waitingReads_.size() == 1 && idleReaders_ > 0;
    }
    if (wake) readsWake_.notify_one();
}

void ScoreService::readInBatches() {
    std::unique_lock lock(readsMutex_);
    for (;;) {
        ++idleReaders_;
        // The wait releases the mutex, so readLater sees this thread counted as idle exactly while
        // it sleeps.
        readsWake_.wait(lock, [this] { return stopping_ || !waitingReads_.empty(); });
        --idleReaders_;
        // Empty here means stopping. Reads still queued at shutdown are answered before the thread
        // ends, so each one's done is called.
        if (waitingReads_.empty()) return;
        std::vector<WaitingRead> batch;
        if (waitingReads_.size() <= kMaxBatch) {
            // The batch is empty, so the swap leaves the queue empty for the next arrivals.
            batch.swap(waitingReads_);
        } else {
            auto end = waitingReads_.begin() + static_cast<std::ptrdiff_t>(kMaxBatch);
            batch.assign(std::make_move_iterator(waitingReads_.begin()), std::make_move_iterator(end));
            waitingReads_.erase(waitingReads_.begin(), end);
            // readLater wakes a reader only when the queue goes from empty to one read, so the
            // remainder left here needs a wake-up of its own.
            readsWake_.notify_one();
        }
        // The database is asked without the lock, so reads can queue and other readers can take
        // them meanwhile.
        lock.unlock();
        readBatch(batch);
        lock.lock();
    }
}

// Splits the batch into ranks and pages, each with its own try block, so that a failure in one
// kind leaves the other's answers intact. Replies are collected by position in the batch and
// handed out at the end.
void ScoreService::readBatch(std::vector<WaitingRead>& batch) {
    // Read before the reads: a post that lands meanwhile leaves the answers marked older than they are.
    uint64_t generation = generation_.load(std::memory_order_acquire);
    std::optional<uint64_t> mark = cachePages_ ? ranking_.changeMark() : std::nullopt;
    std::vector<std::optional<Reply>> replies(batch.size());
    std::vector<size_t> ranks, pages;
    for (size_t i = 0; i < batch.size(); ++i) (batch[i].page ? pages : ranks).push_back(i);
    // Gives the current exception's reply to those reads of a kind that have no answer yet. It may
    // be called only inside a catch block, where current_exception is set.
    auto failRest = [&](const std::vector<size_t>& which) {
        Reply why = failed(std::current_exception());
        for (size_t i : which)
            if (!replies[i]) replies[i] = why;
    };
    if (!ranks.empty()) {
        try {
            std::vector<std::string> ids;
            ids.reserve(ranks.size());
            for (size_t i : ranks) ids.push_back(batch[i].pid);
            std::vector<std::optional<PlayerKey>> keys = store_.findMany(ids);
            std::vector<PlayerKey> known;
            // Maps a position in known back to the batch. With ranks at 0 and 2 and the first
            // player unknown, replies[0] is set at once, known holds one key and knownAt is {2}.
            std::vector<size_t> knownAt;
            for (size_t k = 0; k < ranks.size(); ++k) {
                if (keys[k]) {
                    known.push_back(*keys[k]);
                    knownAt.push_back(ranks[k]);
                } else {
                    replies[ranks[k]] = Reply{200, std::string(kUnknownPlayerReply)};
                }
            }
            std::vector<RankOf> r = known.empty() ? std::vector<RankOf>() : board_.ranksOf(known);
            for (size_t k = 0; k < known.size(); ++k) {
                size_t i = knownAt[k];
                replies[i] =
                    keptRank(batch[i].pid, std::to_string(r[k].rank) + ";" + std::to_string(r[k].points),
                             generation, mark);
            }
        } catch (...) {
            failRest(ranks);
        }
    }
    if (!pages.empty()) {
        try {
            std::vector<int64_t> offsets;
            offsets.reserve(pages.size());
            for (size_t i : pages) offsets.push_back(batch[i].offset);
            std::vector<std::vector<RankEntry>> rows = board_.pages(offsets, kPageRows);
            std::vector<std::string> texts(pages.size());
            std::vector<int64_t> seqs;
            std::vector<size_t> unnamed;
            for (size_t k = 0; k < pages.size(); ++k) {
                texts[k].reserve(64 * rows[k].size());
                // When this returns false the text must still be untouched, because appendRows
                // adds the page's rows to it below.
                if (store_.appendBoardRows(rows[k], texts[k])) continue;
                unnamed.push_back(k);
                for (const auto& e : rows[k]) seqs.push_back(e.seq);
            }
            // One look-up covers the rows of all pages left without names.
            std::vector<BoardName> names = seqs.empty() ? std::vector<BoardName>() : store_.names(seqs);
            // appendRows finds names by binary search, which needs them ordered by seq.
            std::sort(names.begin(), names.end(),
                      [](const BoardName& a, const BoardName& b) { return a.seq < b.seq; });
            for (size_t k : unnamed) appendRows(rows[k], names, texts[k]);
            for (size_t k = 0; k < pages.size(); ++k) {
                size_t i = pages[k];
                auto page = std::make_shared<const std::string>(std::move(texts[k]));
                // Without a mark, the page is still sent but not kept, as nothing could tell later
                // whether it is current.
                if (mark) keepPage(batch[i].offset, generation, *mark, page);
                Reply r;
                r.page = std::move(page);
                replies[i] = std::move(r);
            }
        } catch (...) {
            failRest(pages);
        }
    }
    // Each slot is filled by now, by an answer or by failRest, so the dereference holds.
    for (size_t i = 0; i < batch.size(); ++i) batch[i].done(std::move(*replies[i]));
}

} // namespace clutch::scores
