#include "platform/SaveStore.h"

#include "platform/DebugLog.h"

#include <clutch/BackgroundWorker.h>

#include <algorithm>
#include <deque>
#include <utility>

namespace clutch {

// ---------------------------------------------------------------- batches

// One file operation of a flush, and what became of it.
struct SaveStore::Op {
    enum class Kind { Replace, Remove };
    enum class Outcome { Waiting, Done, Failed, Skipped };
    Kind kind = Kind::Replace;
    std::string name;
    std::string data;
    bool durable = false;
    bool record = false; // the commit record: when it cannot be written, nothing after it is
    // As the store had it before this operation, to go back to when it is not made.
    std::optional<std::string> before;
    bool recordStood = false;
    std::uint64_t generation = 0;
    Outcome outcome = Outcome::Waiting;
    std::string why;
};

// The writes of one flush, in order, or a job to run after them.
struct SaveStore::Batch {
    std::vector<Op> ops;
    DiskJob job;
    std::vector<std::string> jobLines; // what the job logged, for the store's log

    bool failed() const {
        return std::any_of(ops.begin(), ops.end(),
                           [](const Op& op) { return op.outcome == Op::Outcome::Failed; });
    }
    void skip() {
        for (Op& op : ops) op.outcome = Op::Outcome::Skipped;
        job = nullptr;
    }
    // Whole files replaced and nothing else: a newer such batch of the same files may stand
    // in for it, as only the newest text matters.
    bool plain() const {
        return !job && !ops.empty() && std::all_of(ops.begin(), ops.end(), [](const Op& op) {
            return op.kind == Op::Kind::Replace && !op.record;
        });
    }
    // This batch holds a write of every file `older` writes, as durable as it: `older` need not
    // be made. The newer writes then go back to what the disk held before `older`.
    bool standsInFor(Batch& older) {
        if (!plain() || !older.plain()) return false;
        std::vector<Op*> match;
        for (const Op& o : older.ops) {
            auto it = std::find_if(ops.begin(), ops.end(), [&](const Op& n) { return n.name == o.name; });
            if (it == ops.end() || (o.durable && !it->durable)) return false;
            match.push_back(&*it);
        }
        for (size_t i = 0; i < match.size(); ++i) match[i]->before = older.ops[i].before;
        return true;
    }
};

// The thread that makes the batches, one after another in the order they were handed over.
// After a batch with a failed write it makes none of the batches waiting or handed over
// until the store has collected that failure: they were made as if the write had worked.
struct SaveStore::Writer {
    Writer(SaveDisk& d, bool failingNow) : disk(d), failing(failingNow) {
        thread.start([this] { run(); });
    }
    ~Writer() {
        waitIdle();
        thread.stop();
    }

    void hand(Batch batch) {
        {
            auto lock = thread.lock();
            if (stopped) {
                batch.skip();
                done.push_back(std::move(batch));
                return;
            }
            if (!waiting.empty() && batch.standsInFor(waiting.back())) waiting.pop_back();
            waiting.push_back(std::move(batch));
        }
        thread.wake();
    }
    void waitIdle() {
        auto lock = thread.lock();
        thread.wait(lock, [&] { return waiting.empty() && !busy; });
    }
    std::vector<Batch> collect() {
        auto lock = thread.lock();
        stopped = false;
        return std::exchange(done, {});
    }
    std::size_t queued() {
        auto lock = thread.lock();
        return waiting.size();
    }

    void run() {
        auto lock = thread.lock();
        while (thread.wait(lock, [&] { return !waiting.empty(); })) {
            Batch batch = std::move(waiting.front());
            waiting.pop_front();
            busy = true;
            lock.unlock();
            makeWrites(disk, batch, failing);
            lock.lock();
            busy = false;
            const bool failed = batch.failed();
            done.push_back(std::move(batch));
            if (failed) {
                stopped = true;
                for (Batch& b : waiting) {
                    b.skip();
                    done.push_back(std::move(b));
                }
                waiting.clear();
            }
            thread.wake(); // whoever waits for the writer to be idle
        }
    }

    SaveDisk& disk;
    bool failing; // the writer's own: only its thread reads and writes it
    std::deque<Batch> waiting;
    std::vector<Batch> done;
    bool busy = false;
    bool stopped = false;    // a write failed: nothing more until the store knows
    BackgroundWorker thread; // last: stopped before what it uses goes
};

// Makes the batch's operations in order on the disk, as a flush does: a commit record that
// cannot be written stops the batch. `failing` follows the store's: set by a write that
// fails, cleared by a file written. The job runs after the operations when nothing fails.
void SaveStore::makeWrites(SaveDisk& disk, Batch& batch, bool& failing) {
    bool stop = false;
    for (Op& op : batch.ops) {
        if (stop) {
            op.outcome = Op::Outcome::Skipped;
            continue;
        }
        bool ok = true;
        if (op.kind == Op::Kind::Replace)
            ok = disk.replace(op.name, op.data, op.durable, op.why);
        else
            disk.remove(op.name, op.durable); // nothing to go back to when a removal fails
        op.outcome = ok ? Op::Outcome::Done : Op::Outcome::Failed;
        if (!ok) {
            failing = true;
            stop = op.record;
        } else if (op.kind == Op::Kind::Replace && !op.record) {
            failing = false;
        }
    }
    if (batch.job && !failing) {
        DebugLog lines;
        batch.job(disk, lines);
        batch.jobLines = lines.lines();
    }
}

// ---------------------------------------------------------------- the store

SaveStore::SaveStore(SaveDisk& disk, DebugLog* log) : disk_(disk), log_(log) {}

SaveStore::~SaveStore() {
    settle();
}

void SaveStore::writeInBackground() {
    if (!writer_) writer_ = std::make_unique<Writer>(disk_, failing());
}

void SaveStore::settle() {
    if (!writer_) return;
    writer_->waitIdle();
    collect();
}

void SaveStore::collect() {
    if (!writer_) return;
    std::vector<Batch> done = writer_->collect();
    std::set<std::string> reverted;
    for (Batch& b : done) take(b, reverted);
}

std::size_t SaveStore::writesWaiting() {
    return writer_ ? writer_->queued() : 0;
}

void SaveStore::afterWrites(DiskJob job) {
    Batch batch;
    batch.job = std::move(job);
    hand(std::move(batch));
}

void SaveStore::hand(Batch batch) {
    if (batch.ops.empty() && !batch.job) return;
    if (writer_) {
        writer_->hand(std::move(batch));
        return;
    }
    bool failingNow = failing();
    makeWrites(disk_, batch, failingNow);
    std::set<std::string> reverted;
    take(batch, reverted);
}

// What the writes of a batch came to, in the order they were made: the store's bookkeeping,
// made when the batch was, goes back for each write that was not made (to what the disk holds:
// the first write not made of a file in a collect, as every write after it is not made either).
void SaveStore::take(Batch& batch, std::set<std::string>& reverted) {
    using O = Op::Outcome;
    for (Op& op : batch.ops) {
        if (op.outcome == O::Done) {
            if (op.kind == Op::Kind::Replace && !op.record && failing()) {
                // One line when writing works again, as when it began to fail.
                if (log_) log_->line("Save files written again (" + op.name + ")");
                failure_.clear();
                notice_ = "Your game is saved again";
            }
            continue;
        }
        if (op.outcome == O::Failed) failed(op.name, op.why);
        if (!reverted.insert(op.name).second) continue;
        if (op.record) {
            generation_ = op.generation;
            recordStands_ = op.recordStood;
            continue;
        }
        auto it = files_.find(op.name);
        if (it == files_.end()) continue; // forgotten since: read again from the disk
        it->second.file->dirty_ = true;   // a later flush writes it again
        it->second.onDisk = op.before;
    }
    if (log_)
        for (const auto& line : batch.jobLines) log_->line(line);
}

IniFile& SaveStore::file(const std::string& name) {
    auto it = files_.find(name);
    if (it != files_.end()) return *it->second.file;
    settle(); // the disk is read: the writer is done with it
    Open open{std::make_unique<IniFile>(), Found::Missing, std::nullopt};
    auto say = [&](const std::string& line) {
        if (log_) log_->line(line);
    };
    auto setAside = [&](const std::string& what) {
        const std::string aside = disk_.keepAside(name);
        say("Save file " + name + " " + what +
            (aside.empty() ? std::string("; it could not be moved aside") : "; kept as " + aside));
        open.found = Found::SetAside;
    };
    const bool irregular = disk_.irregular(name);
    const auto size = irregular ? std::nullopt : disk_.size(name);
    auto data = size && *size <= kMaxSaveFileBytes ? disk_.read(name) : std::nullopt;
    if (irregular) {
        setAside("is no file (a folder, a device or a link out of the folder)");
    } else if (size && *size > kMaxSaveFileBytes) {
        setAside("is " + std::to_string(*size) + " bytes, larger than any save");
    } else if (size && !data) {
        setAside("could not be read");
    } else if (data) {
        if (!open.file->load(*data)) {
            open.file->clear();
            setAside("could not be read");
        } else if (open.file->empty()) {
            setAside("holds nothing"); // the game never writes an empty file
        } else if (!open.file->problems().empty()) {
            const std::string copy = disk_.copyAside(name);
            std::string lines;
            for (const auto& p : open.file->problems()) lines += (lines.empty() ? "" : "; ") + p;
            say("Save file " + name + " was damaged; kept what could be read" +
                (copy.empty() ? std::string(" (no copy could be made)") : ", the file as it was is " + copy) +
                "; dropped or mended: " + lines);
            open.file->dirty_ = true; // the mended file replaces the damaged one at the next flush
            open.found = Found::Mended;
            open.onDisk = *data;
        } else {
            open.found = Found::Clean;
            open.onDisk = std::move(data);
        }
    }
    return *files_.emplace(name, std::move(open)).first->second.file;
}

SaveStore::Found SaveStore::found(const std::string& name) {
    file(name);
    return files_[name].found;
}

void SaveStore::forget(const std::string& name) {
    settle();
    files_.erase(name);
}

void SaveStore::remove(const std::string& name, bool durable) {
    settle();
    disk_.remove(name, durable);
    auto it = files_.find(name);
    if (it != files_.end()) {
        it->second.file->clear();
        it->second.onDisk.reset();
    } else
        files_.emplace(name, Open{std::make_unique<IniFile>(), Found::Missing, std::nullopt});
}

bool SaveStore::together(const std::string& name) const {
    return encode_ && std::find(together_.begin(), together_.end(), name) != together_.end();
}

void SaveStore::failed(const std::string& name, const std::string& why) {
    // One line when writing begins to fail; the file stays changed and a later flush tries again.
    if (!failing() && log_) log_->line("Could not write " + name + ": " + why + "; trying again");
    if (failure_ != why) notice_ = "Can't save: " + why;
    failure_ = why;
    untilRetry_ = kRetryFlushes;
}

void SaveStore::writeFile(const std::string& name, bool durable, Batch& batch) {
    auto it = files_.find(name);
    if (it == files_.end() || !it->second.file->dirty()) return;
    Op op;
    op.name = name;
    op.data = it->second.file->serialize();
    op.durable = durable;
    op.before = it->second.onDisk;
    // As the write leaves it; the batch's outcome puts it back when the write is not made.
    it->second.file->dirty_ = false;
    it->second.onDisk = op.data;
    batch.ops.push_back(std::move(op));
}

void SaveStore::flush(const std::string& name, bool durable) {
    Batch batch;
    if (together(name))
        flushTogether(durable, batch);
    else
        writeFile(name, durable, batch);
    hand(std::move(batch));
}

void SaveStore::writeTogether(std::vector<std::string> names, std::string record, RecordEncoder encode) {
    together_ = std::move(names);
    record_ = std::move(record);
    encode_ = std::move(encode);
}

SaveStore::Contents SaveStore::contents(const std::vector<std::string>& names) {
    Contents out;
    for (const auto& name : names) {
        const IniFile& f = file(name);
        const Open& open = files_[name];
        // A file as it was read stays byte for byte what the disk holds.
        out[name] =
            f.dirty() ? (f.empty() ? std::nullopt : std::optional<std::string>(f.serialize())) : open.onDisk;
    }
    return out;
}

void SaveStore::writeRecord(bool durable, Batch& batch) {
    const Contents files = contents(together_);
    Contents previous;
    for (const auto& name : together_) previous[name] = files_[name].onDisk;
    const auto record = encode_({generation_ + 1, files, previous});
    Op op;
    op.name = record_;
    op.durable = durable;
    op.record = true;
    op.recordStood = recordStands_;
    op.generation = generation_;
    if (!record) {
        // No record can be made (a file that is not text): each file is still replaced whole,
        // and an older record must not bring back what it held.
        op.kind = Op::Kind::Remove;
        batch.ops.push_back(std::move(op));
        recordStands_ = false;
        return;
    }
    op.data = *record;
    batch.ops.push_back(std::move(op));
    recordStands(generation_ + 1);
}

void SaveStore::flushTogether(bool durable, Batch& batch) {
    if (!encode_) return;
    size_t changed = 0;
    for (const auto& name : together_) {
        auto it = files_.find(name);
        changed += it != files_.end() && it->second.file->dirty();
    }
    if (changed >= 2 || (durable && (changed > 0 || !recordStands_))) {
        // The record first: a stop before the files are written leaves them as the record's
        // previous generation, and the next launch writes them from the record.
        writeRecord(durable, batch);
    } else if (changed == 0) {
        return;
    } else if (recordStands_) {
        // One file of a step of play: one atomic replace, and the record would hold less.
        Op op;
        op.kind = Op::Kind::Remove;
        op.name = record_;
        op.record = true;
        op.recordStood = recordStands_;
        op.generation = generation_;
        batch.ops.push_back(std::move(op));
        recordStands_ = false;
    }
    for (const auto& name : together_) writeFile(name, durable, batch);
}

void SaveStore::flush(bool durable) {
    collect();
    if (failing() && !durable && --untilRetry_ > 0) return;
    Batch batch;
    flushTogether(durable, batch);
    for (auto& [name, f] : files_)
        if (f.file->dirty()) writeFile(name, durable, batch);
    hand(std::move(batch));
}
} // namespace clutch
