// The save store's writer: a step hands its writes over and goes on, the writer makes the same
// file operations in the same order as a store that writes within the step, a failure comes
// back as a failed save, and whatever needs the files on the disk waits for the writer.
#include "Harness.h"
#include "platform/DebugLog.h"
#include "platform/SaveStore.h"
#include "state/Backups.h"
#include "state/SaveFiles.h"
#include "state/Wallet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace clutch;
using namespace clutch::test;

namespace {

// Save files in memory that two threads may use, with a list of every operation made, a
// gate that holds each write until it opens, and writes that fail while `failing` is set.
class WatchedDisk final : public SaveDisk {
  public:
    std::optional<std::string> read(const std::string& name) override {
        std::lock_guard lock(mutex_);
        return inner_.read(name);
    }
    bool replace(const std::string& name, std::string_view data, bool durable, std::string& why) override {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        ops_.push_back((durable ? "replace! " : "replace ") + name);
        if (failing_) {
            why = "the disk is full";
            ops_.back() += " (failed)";
            return false;
        }
        return inner_.replace(name, data, durable, why);
    }
    bool remove(const std::string& name, bool durable) override {
        std::lock_guard lock(mutex_);
        ops_.push_back("remove " + name);
        return inner_.remove(name, durable);
    }
    std::string keepAside(const std::string& name) override {
        std::lock_guard lock(mutex_);
        return inner_.keepAside(name);
    }
    std::vector<std::string> list(const std::string& folder) override {
        std::lock_guard lock(mutex_);
        return inner_.list(folder);
    }

    void hold() { setOpen(false); }
    void release() { setOpen(true); }
    void setFailing(bool on) {
        std::lock_guard lock(mutex_);
        failing_ = on;
    }
    // How many writes have reached the disk so far (held or not).
    int writesSeen() {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    // Waits until `n` writes in all have reached the disk; false after a minute.
    bool waitForWrites(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return entered_ >= n; });
    }
    std::vector<std::string> ops() {
        std::lock_guard lock(mutex_);
        return ops_;
    }
    std::optional<std::string> file(const std::string& name) { return read(name); }
    // The harness seeds files through this before the game starts.
    std::map<std::string, std::string>& files = inner_.files;

  private:
    void setOpen(bool on) {
        std::lock_guard lock(mutex_);
        open_ = on;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    MemoryDisk inner_;
    std::vector<std::string> ops_;
    int entered_ = 0;
    bool open_ = true;
    bool failing_ = false;
};

using Game = BasicHarness<WatchedDisk>;

double savedGold(WatchedDisk& disk) {
    MemoryDisk copy;
    if (auto t = disk.file(keys::kTemporary)) copy.files[keys::kTemporary] = *t;
    return SaveStore(copy, nullptr).file(keys::kTemporary).number(keys::kPlayer, keys::kGold, -1);
}

// What play changes in a step: the gold, and the file that keeps it.
void earn(Game& g, double gold) {
    Wallet::of(*g).gold = gold;
    g.store.file(keys::kTemporary).setNumber(keys::kPlayer, keys::kGold, gold);
}

// A returning player on the egg screen, the store writing in the background from now on.
void startWriting(Game& g, bool background = true) {
    g.file(keys::kPersistent, "[player]\nusername=\"Rex\"\npid=\"ID_rex\"\n");
    prepareSaveFolder(g.store, g.clock.now(), &g.log); // as a launch does: the files go with a record
    g.startOnEggScreen();
    suspendGame(*g); // the files and the record as a close leaves them
    if (background) g.store.writeInBackground();
}

// Holds the disk's writes and plays a step that changes the gold: the step is over while its
// write is held on the disk. Returns how many operations the disk had made before the step.
std::ptrdiff_t stepWithItsWriteHeld(Game& g, double gold) {
    const auto before = static_cast<std::ptrdiff_t>(g.disk.ops().size());
    const int seen = g.disk.writesSeen();
    g.disk.hold();
    earn(g, gold);
    g.step();
    EXPECT_TRUE(g.disk.waitForWrites(seen + 1));
    return before;
}

TEST(SaveWriter, AStepGoesOnWhileItsWriteIsHeldAndACloseWaitsForIt) {
    Game g;
    startWriting(g);
    const auto before = stepWithItsWriteHeld(g, 4321);
    EXPECT_NE(savedGold(g.disk), 4321);

    earn(g, 8765);
    std::thread opener([&] {
        // Once the close's save is handed over behind the held write.
        while (g.store.writesWaiting() == 0) std::this_thread::yield();
        g.disk.release();
    });
    suspendGame(*g);
    // The close came back with its save on the disk.
    EXPECT_EQ(savedGold(g.disk), 8765);
    opener.join();
    const auto ops = g.disk.ops();
    EXPECT_EQ(std::vector<std::string>(ops.begin() + before, ops.end()),
              (std::vector<std::string>{"remove save.commit", "replace temporary.ini", "replace! save.commit",
                                        "replace! temporary.ini"}));
}

// The same play, flushed by a store that writes within the step and by one with a writer
// (waited for after each flush, so that nothing is left out as superseded): the same operations
// on the disk in the same order, the same files, the same log and the same notice, with writes
// that fail on the way.
TEST(SaveWriter, MakesTheSameOperationsAsAStoreWithout) {
    struct Run {
        std::vector<std::string> ops;
        std::map<std::string, std::string> files;
        std::vector<std::string> log;
        std::vector<std::string> notices;
    };
    auto play = [](bool background) {
        Game g;
        startWriting(g, background);
        Run r;
        for (int i = 0; i < 400; ++i) {
            if (i == 100) g.disk.setFailing(true);
            if (i == 250) g.disk.setFailing(false);
            earn(g, Wallet::of(*g).gold + 1);
            if (i % 50 == 7) {
                save(*g); // a hatch or a purchase
                g.store.settle();
                r.notices.push_back(g.store.notice());
            }
            g.step();
            g.store.settle();
            r.notices.push_back(g.store.notice());
        }
        suspendGame(*g);
        r.ops = g.disk.ops();
        r.files = g.disk.files;
        r.log = g.log.lines();
        return r;
    };
    const Run within = play(false), writer = play(true);
    EXPECT_EQ(writer.ops, within.ops);
    EXPECT_EQ(writer.files, within.files);
    EXPECT_EQ(writer.log, within.log);
    EXPECT_EQ(writer.notices, within.notices);
    // The failure was met and told, and writing came back.
    EXPECT_NE(std::find(within.notices.begin(), within.notices.end(), "Can't save: the disk is full"),
              within.notices.end());
    EXPECT_NE(std::find(within.notices.begin(), within.notices.end(), "Your game is saved again"),
              within.notices.end());
}

TEST(SaveWriter, ANewerWriteStandsInForAWaitingOneButNeverForARecord) {
    Game g;
    startWriting(g);
    const auto before = stepWithItsWriteHeld(g, 1);
    for (int gold = 2; gold <= 5; ++gold) { // each waits, and the next stands in for it
        earn(g, gold);
        g.step();
    }
    EXPECT_EQ(g.store.writesWaiting(), 1u);
    earn(g, 55);
    save(*g); // the record and the file: waits behind, whole
    earn(g, 6);
    g.step();                               // one file again, after the save: not in its place
    EXPECT_EQ(g.store.writesWaiting(), 4u); // the step's, the save's, its backup's, the step's
    g.disk.release();
    g.store.settle();
    const auto ops = g.disk.ops();
    EXPECT_EQ(
        std::vector<std::string>(ops.begin() + before, ops.end()),
        (std::vector<std::string>{"remove save.commit", "replace temporary.ini", "replace temporary.ini",
                                  "replace! save.commit", "replace! temporary.ini", "remove save.commit",
                                  "replace temporary.ini"}));
    EXPECT_EQ(savedGold(g.disk), 6);
}

// A write that fails on the writer is told at the next step, as one that fails in the step;
// what was handed over after it is not made (it counted on the write), and nothing played is
// lost once writing works again.
TEST(SaveWriter, AFailedWriteIsToldAtTheNextStepAndNothingAfterItIsMade) {
    Game g;
    startWriting(g);
    g.disk.setFailing(true);
    stepWithItsWriteHeld(g, 111);
    save(*g); // handed over behind the write that is to fail
    g.disk.release();
    g.store.settle();
    EXPECT_TRUE(g.store.failing());
    EXPECT_EQ(g.store.notice(), "Can't save: the disk is full");
    EXPECT_EQ(g.dump(*g)["notice"], "Can't save: the disk is full");
    const auto failedOps = g.disk.ops();
    EXPECT_EQ(failedOps.back(), "replace temporary.ini (failed)"); // the save behind it: not made
    g.disk.setFailing(false);
    suspendGame(*g); // a close always tries
    EXPECT_FALSE(g.store.failing());
    EXPECT_EQ(savedGold(g.disk), 111);
    // The launch after finds the pair the record holds.
    DebugLog launchLog;
    MemoryDisk launch;
    launch.files = g.disk.files;
    SaveStore store(launch, &launchLog);
    followCommitRecord(store, &launchLog);
    EXPECT_TRUE(launchLog.lines().empty()) << launchLog.lines().front();
}

} // namespace
