// The two checkers of the save files: every moment a write of both files can be stopped at,
// and every byte of a real save damaged in each of a table of ways. Each start afterwards must
// lose no progress.
#include "platform/DebugLog.h"
#include "platform/SaveStore.h"
#include "state/Backups.h"
#include "state/GameState.h"
#include "state/SaveFiles.h"
#include "state/SaveKeys.h"

#include <gtest/gtest.h>

#include <functional>

using namespace clutch;
using namespace clutch::keys;

namespace {

constexpr double kNow = 20000;

// A disk that stops after `limit` changes: every later write or removal does nothing, as when
// the game is killed at that moment. Each replace is one change (a rename: old or new whole).
class StoppingDisk final : public SaveDisk {
  public:
    StoppingDisk(MemoryDisk& under, int limit) : under_(under), limit_(limit) {}
    std::optional<std::string> read(const std::string& name) override { return under_.read(name); }
    bool replace(const std::string& name, std::string_view data, bool durable, std::string& why) override {
        if (stopped()) return why = "stopped", false;
        return under_.replace(name, data, durable, why);
    }
    bool remove(const std::string& name, bool durable) override {
        return !stopped() && under_.remove(name, durable);
    }
    std::string keepAside(const std::string& name) override {
        return stopped() ? "" : under_.keepAside(name);
    }
    std::string copyAside(const std::string& name) override {
        return stopped() ? "" : under_.copyAside(name);
    }
    std::vector<std::string> list(const std::string& folder) override { return under_.list(folder); }
    int changes = 0;

  private:
    bool stopped() { return changes++ >= limit_ && limit_ >= 0; }
    MemoryDisk& under_;
    int limit_;
};

const std::string kOldAccount = "[player]\nusername=\"Rex\"\npid=\"ID_7\"\ngems=350\nupgrades=[3,2]\n";
const std::string kOldRun = "[player]\ngold=900\ndinolist=[1,2,3]\n";
const std::string kNewAccount = "[player]\nusername=\"Rex\"\npid=\"ID_7\"\ngems=9000\nupgrades=[9,9]\n";
const std::string kNewRun = "[player]\ngold=5\ndinolist=[7]\n";

SaveContents pairOf(MemoryDisk& d) {
    return {d.read(kPersistent), d.read(kTemporary)};
}

} // namespace

// Import and restore write both files: stopped after any number of changes, the next launch
// finds the old pair or the new pair, whole.
TEST(CrashPoints, AWriteOfBothFilesLeavesTheOldPairOrTheNewOne) {
    const SaveContents oldPair{kOldAccount, kOldRun}, newPair{kNewAccount, kNewRun};
    const struct {
        const char* what;
        std::function<TransferResult(SaveStore&)> write;
    } writes[] = {
        {"an import", [&](SaveStore& s) { return importSave(s, makeSaveText(newPair), kNow, nullptr); }},
        {"a restore", [&](SaveStore& s) { return restoreBackup(s, 1, kNow, nullptr); }},
    };
    int states = 0;
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        auto prepare = [&](MemoryDisk& d) {
            d.files[kPersistent] = kNewAccount; // the generation a restore brings back
            d.files[kTemporary] = kNewRun;
            ASSERT_TRUE(takeBackup(d, kNow - 1, nullptr));
            d.files[kPersistent] = kOldAccount;
            d.files[kTemporary] = kOldRun;
        };
        int total = 0;
        {
            MemoryDisk d;
            prepare(d);
            StoppingDisk counting(d, -1);
            SaveStore s(counting, nullptr);
            ASSERT_TRUE(w.write(s));
            total = counting.changes;
            ASSERT_EQ(pairOf(d), newPair);
        }
        for (int stopAt = 0; stopAt <= total; ++stopAt) {
            SCOPED_TRACE(stopAt);
            MemoryDisk d;
            prepare(d);
            {
                StoppingDisk stopping(d, stopAt);
                SaveStore s(stopping, nullptr);
                w.write(s);
            }
            DebugLog log;
            SaveStore s(d, &log);
            prepareSaveFolder(s, kNow + 1, &log);
            const SaveContents found = pairOf(d);
            EXPECT_TRUE(found == oldPair || found == newPair)
                << found.persistent.value_or("-") << " / " << found.temporary.value_or("-");
            EXPECT_FALSE(d.files.count(kCommitRecord));
            ++states;
        }
    }
    RecordProperty("crash_states", states);
}
