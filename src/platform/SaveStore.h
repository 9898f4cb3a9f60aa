// The save store: the game's INI files, each parsed once and then kept in memory, so that a
// lookup costs no file access and every read sees the latest write. Changed files are written
// back whole by the disk's atomic replace (platform/SaveDisk.h); each file's values are an
// IniFile (platform/IniFile.h).
//
// A damaged file loses only what is damaged, and the file as it was is first copied aside
// (NAME.damaged-<time>) with the lines named in the debug log. A file with nothing readable
// in it, an empty one, one larger than any save could be, and what is no file (a folder, a
// device, a FIFO, a link out of the folder) are moved aside whole and read as empty.
//
// The writes of a flush are one batch, made on the game's thread: the files' texts, the commit
// record. A store that writes in the background (writeInBackground) hands each batch to a writer
// thread of its own, which makes the same file operations in the same order as a flush of a
// store without one; the step that flushed goes on at once. What the writer did comes back at the
// next collect(), with a failure reported as if the flush had met it. Whatever reads or writes
// the files on the disk directly waits for the writer first: disk() does, settle() does.
#pragma once

#include "platform/IniFile.h"
#include "platform/SaveDisk.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace clutch {

class DebugLog;

class SaveStore {
  public:
    SaveStore(SaveDisk& disk, DebugLog* log);
    ~SaveStore(); // waits for the writer
    SaveStore(const SaveStore&) = delete;
    SaveStore& operator=(const SaveStore&) = delete;

    // The file, parsed on first use and kept from then on.
    IniFile& file(const std::string& name);

    // Deletes the file; in memory it is then empty, as a new file would be.
    void remove(const std::string& name, bool durable);

    // Writes every changed file (one atomic replace each).
    void flush(bool durable = false);
    void flush(const std::string& name, bool durable);

    // The disk, once every batch handed to the writer is on it.
    SaveDisk& disk() {
        settle();
        return disk_;
    }

    // From now on the flushes' writes are made by a thread of the store's own (the disk must
    // take reads and writes from two threads, as a folder does).
    void writeInBackground();
    // Waits until the writer has made every write handed to it, then collects what it did.
    void settle();
    // Takes in what the writer has done so far (a failure, a write that works again), without
    // waiting. A store without a writer has nothing to collect.
    void collect();
    // The batches handed to the writer that it has not begun yet.
    std::size_t writesWaiting();
    // Runs `job` on the disk once the writes flushed before it are made, unless writing fails
    // then; its log lines join the store's log when they are collected. Without a writer, at once.
    using DiskJob = std::function<void(SaveDisk&, DebugLog&)>;
    void afterWrites(DiskJob job);

    // How the file was found when it was first read.
    enum class Found { Missing, Clean, Mended, SetAside };
    Found found(const std::string& name);

    // Drops the file from memory, so that the next use reads it from the disk again.
    void forget(const std::string& name);

    // Files that are written as one: a flush that changes more than one of them, and every
    // durable flush (the game's saves), first writes all of them to `record` (the text `encode`
    // makes of their contents, nothing for a file that does not exist, and of what the disk
    // held before), then the changed files. The record stays: it says what the files hold after
    // the last write, and a launch that finds a file unlike it writes the file from it again.
    // A flush that is not durable and changes one file (a step of play) removes the record
    // instead, once, so that no record ever holds less than the files; the next save writes
    // it again.
    using Contents = std::map<std::string, std::optional<std::string>>;
    struct Generation {
        std::uint64_t number;
        const Contents& files;    // as the write leaves them
        const Contents& previous; // as the disk held them before
    };
    using RecordEncoder = std::function<std::optional<std::string>(const Generation&)>;
    void writeTogether(std::vector<std::string> names, std::string record, RecordEncoder encode);
    // The files' contents as the next flush would leave them.
    Contents contents(const std::vector<std::string>& names);
    // The number of the last generation written through the record (0 before the first).
    std::uint64_t generation() const { return generation_; }
    // The record on the disk is now generation n's (written, or found holding the files).
    void recordStands(std::uint64_t n) {
        generation_ = n;
        recordStands_ = true;
    }

    // While writes fail, the store's regular flushes try again once every this many calls
    // (three seconds of steps); a durable flush always tries.
    static constexpr int kRetryFlushes = 180;
    // Whether the last write failed, and why.
    bool failing() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }

    // What the player is to be told about the save files, or empty: a repair at launch, a
    // failing write ("Can't save: ..."), a write that works again. Shown once, then cleared.
    const std::string& notice() const { return notice_; }
    void setNotice(std::string text) { notice_ = std::move(text); }

  private:
    SaveDisk& disk_;
    DebugLog* log_;
    struct Open {
        std::unique_ptr<IniFile> file;
        Found found = Found::Missing;
        std::optional<std::string> onDisk; // the bytes last read or written, while they stand
    };
    std::map<std::string, Open> files_;
    struct Op;
    struct Batch;
    struct Writer;
    static void makeWrites(SaveDisk& disk, Batch& batch, bool& failing);
    void flushTogether(bool durable, Batch& batch);
    void writeRecord(bool durable, Batch& batch);
    void writeFile(const std::string& name, bool durable, Batch& batch);
    void hand(Batch batch);
    void take(Batch& batch, std::set<std::string>& reverted);
    bool together(const std::string& name) const;
    void failed(const std::string& name, const std::string& why);
    std::string failure_;
    std::string notice_;
    std::vector<std::string> together_;
    std::string record_;
    RecordEncoder encode_;
    std::uint64_t generation_ = 0;
    bool recordStands_ = true; // a record may be on the disk (until this store removes it)
    int untilRetry_ = 0;
    std::unique_ptr<Writer> writer_; // last: it stops before what it uses goes
};

} // namespace clutch
