// The two checkers of the save files: every moment a write of both files can be stopped at,
// and every byte of a real save damaged in each of a table of ways. Each start afterwards must
// lose no progress.
#include "TempDir.h"
#include "platform/DebugLog.h"
#include "platform/IniFile.h"
#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"
#include "state/Backups.h"
#include "state/GameState.h"
#include "state/SaveFiles.h"
#include "state/SaveKeys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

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

// Every write of both files (an import, a restore, a save of both, the end of a prestige, a
// full reset): stopped after any number of changes, the next launch finds the old pair or the
// new pair, whole.
TEST(CrashPoints, AWriteOfBothFilesLeavesTheOldPairOrTheNewOne) {
    const SaveContents oldPair{kOldAccount, kOldRun};
    const struct {
        const char* what;
        SaveContents newPair;
        std::function<TransferResult(SaveStore&)> write;
    } writes[] = {
        {"an import",
         {kNewAccount, kNewRun},
         [&](SaveStore& s) {
             return importSave(s, makeSaveText({kNewAccount, kNewRun}), {}, kNow, nullptr);
         }},
        {"a restore",
         {kNewAccount, kNewRun},
         [&](SaveStore& s) { return restoreBackup(s, 1, kNow, nullptr); }},
        {"a save of both files",
         {kNewAccount, kNewRun},
         [&](SaveStore& s) {
             writeBothTogether(s);
             s.file(kPersistent).setNumber("player", "gems", 9000);
             s.file(kPersistent).setRaw("player", "upgrades", "[9,9]");
             s.file(kTemporary).setNumber("player", "gold", 5);
             s.file(kTemporary).setRaw("player", "dinolist", "[7]");
             s.flush(true);
             return TransferResult{};
         }},
        {"the end of a prestige",
         {kNewAccount, std::nullopt},
         [&](SaveStore& s) {
             return commitSaveFiles(s, {kNewAccount, std::nullopt});
         }},
        {"a full reset", {}, [&](SaveStore& s) { return commitSaveFiles(s, {}); }},
    };
    int states = 0;
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        const SaveContents& newPair = w.newPair;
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
            // The record kept beside them says what they hold.
            if (d.files.count(kCommitRecord)) {
                std::string error;
                const auto record = readCommitRecord(d.files[kCommitRecord], error);
                ASSERT_TRUE(record) << error;
                EXPECT_EQ(record->files, found);
            }
            ++states;
        }
    }
    RecordProperty("crash_states", states);
}
// The record while the game plays: after every flush it is gone or holds exactly what the
// files hold, never less; every save leaves one.
TEST(CommitRecord, AfterEveryFlushTheRecordIsGoneOrHoldsTheFiles) {
    const struct {
        const char* what;
        bool account, run, durable;
        bool recordAfter;
    } steps[] = {
        {"a save of the run", false, true, true, true},
        {"a step of play that changes the run", false, true, false, false},
        {"another", false, true, false, false},
        {"a save with nothing changed since", false, false, true, true},
        {"a step of play that changes both files", true, true, false, true},
        {"a step of play that changes the account", true, false, false, false},
        {"a save of both", true, true, true, true},
    };
    MemoryDisk d;
    d.files[kPersistent] = kOldAccount;
    d.files[kTemporary] = kOldRun;
    SaveStore s(d, nullptr);
    followCommitRecord(s, nullptr);
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ++n;
        if (step.account) s.file(kPersistent).setNumber("player", "gems", n);
        if (step.run) s.file(kTemporary).setNumber("player", "gold", n);
        s.flush(step.durable);
        ASSERT_EQ(d.files.count(kCommitRecord) == 1, step.recordAfter);
        if (step.recordAfter) {
            std::string error;
            const auto record = readCommitRecord(d.files[kCommitRecord], error);
            ASSERT_TRUE(record) << error;
            EXPECT_EQ(record->files, pairOf(d));
        }
    }
}

namespace {

// A rich save, and an older generation of it in the backups with other values in every key.
const std::string kRichAccount =
    "[player]\nusername=\"Rex\"\npid=\"ID_1234\"\ngems=350\nbones=12\ndinoprestige=[1,0,2]\n"
    "upgrades=[3,2,0,5,1,0,0,4]\nachievements=[[1,150],[2,30],[0,7],[1,1]]\n";
const std::string kRichRun = "[player]\neggclicks=40\neggclicksleft=12\ngold=24679\n"
                             "dinolist=[3,1,4,1,5,9,2,6,5,3]\npiggybank=88\nlastonline=20000.25\n"
                             "[dinochest]\nlastopened=19999.5\n";
const std::string kOlderAccount =
    "[player]\nusername=\"Old\"\npid=\"ID_1234\"\ngems=100\nbones=3\ndinoprestige=[1]\n"
    "upgrades=[1,1]\nachievements=[[1,10]]\n";
const std::string kOlderRun = "[player]\neggclicks=20\neggclicksleft=5\ngold=10668\n"
                              "dinolist=[1,1,1,1,1,1]\npiggybank=2\nlastonline=19990\n"
                              "[dinochest]\nlastopened=19990\n";

struct Damage {
    const char* what;
    // The damaged text, or nothing when the damage does not apply at this position.
    std::function<std::optional<std::string>(const std::string&, size_t)> apply;
};

const Damage kDamages[] = {
    {"a NUL byte", [](const std::string& s, size_t i) { return s.substr(0, i) + '\0' + s.substr(i + 1); }},
    {"a byte that is not text",
     [](const std::string& s, size_t i) { return s.substr(0, i) + '\xFF' + s.substr(i + 1); }},
    {"a stray letter", [](const std::string& s, size_t i) { return s.substr(0, i) + 'x' + s.substr(i + 1); }},
    {"a byte deleted", [](const std::string& s, size_t i) { return s.substr(0, i) + s.substr(i + 1); }},
    {"a stray byte inserted",
     [](const std::string& s, size_t i) { return s.substr(0, i) + '\x07' + s.substr(i); }},
    {"cut short here", [](const std::string& s, size_t i) { return s.substr(0, i); }},
    {"emptied",
     [](const std::string&, size_t i) { return i == 0 ? std::optional<std::string>("") : std::nullopt; }},
    {"the line duplicated",
     [](const std::string& s, size_t i) -> std::optional<std::string> {
         if (i != 0 && s[i - 1] != '\n') return std::nullopt;
         const size_t end = s.find('\n', i);
         return s.substr(0, end + 1) + s.substr(i, end + 1 - i) + s.substr(end + 1);
     }},
};

// The key whose line holds byte i of the text, or nothing (a section line).
std::optional<std::string> keyAt(const std::string& text, size_t i) {
    const size_t start = text.rfind('\n', i == 0 ? 0 : i - 1);
    const size_t from = (start == std::string::npos || i == 0) ? 0 : start + 1;
    const size_t eq = text.find('=', from);
    const size_t end = text.find('\n', from);
    if (eq == std::string::npos || eq > end) return std::nullopt;
    return text.substr(from, eq - from);
}

// What a start makes of a save folder: the folder's files in, the files after the start out.
using Start = std::function<std::map<std::string, std::string>(const std::map<std::string, std::string>&)>;

// A stored value as the game reads it: lists without their trailing zeros (the game pads
// them to one per species when it writes them), numbers by value.
std::optional<std::string> asRead(const SaveKey& k, const std::optional<std::string>& raw) {
    if (!raw) return raw;
    if (k.kind == KeyKind::List) {
        auto l = decodeList(*raw).value_or(std::vector<double>{});
        while (!l.empty() && l.back() == 0) l.pop_back();
        return encodeList(l);
    }
    if (k.kind == KeyKind::Number || k.kind == KeyKind::Whole)
        if (auto v = parseStoredNumber(*raw)) return formatStoredNumber(*v);
    return raw;
}

struct Tally {
    int cases = 0, lost = 0, undetectable = 0;
};

// Whether the folder holds the commit record the game keeps beside the files (as its last
// write left them), or none (a save of an older version).
enum class Record { None, Kept };

// Every `every`-th byte of both files of a rich save, damaged in each way of the table, then
// started: every key the damage did not touch keeps its value, every touched key reads as it
// was or as the backup has it, and the id is never lost. Without the record, a damage that
// leaves a save the game could have written (a digit deleted: gold 24679 becomes 2469) cannot
// be told from play and is counted apart; with it, every key of every case reads as it was,
// and damage to the record itself loses nothing either.
Tally checkEveryDamage(const Start& start, size_t every, Record withRecord,
                       const std::set<std::string>& playedKeys = {}) {
    Tally t;
    MemoryDisk folder; // the backup, as the game takes it
    folder.files[kPersistent] = kOlderAccount;
    folder.files[kTemporary] = kOlderRun;
    EXPECT_TRUE(takeBackup(folder, kNow - 1, nullptr));
    const std::string record = makeCommitRecord({kRichAccount, kRichRun}, {kOlderAccount, kOlderRun}, 7);
    if (withRecord == Record::Kept) folder.files[kCommitRecord] = record;
    const char* what = withRecord == Record::Kept ? "with the commit record" : "without a commit record";
    MemoryDisk before, older;
    before.files[kPersistent] = kRichAccount;
    before.files[kTemporary] = kRichRun;
    older.files[kPersistent] = kOlderAccount;
    older.files[kTemporary] = kOlderRun;
    SaveStore was(before, nullptr), backup(older, nullptr);
    std::vector<const char*> damagedFiles{kPersistent, kTemporary};
    if (withRecord == Record::Kept) damagedFiles.push_back(kCommitRecord);
    for (const char* damaged : damagedFiles) {
        const std::string& original = damaged == std::string(kPersistent)  ? kRichAccount
                                      : damaged == std::string(kTemporary) ? kRichRun
                                                                           : record;
        const bool aFile = damaged != std::string(kCommitRecord);
        for (size_t i = 0; i < original.size(); i += every) {
            for (const Damage& d : kDamages) {
                const auto text = d.apply(original, i);
                if (!text) continue;
                ++t.cases;
                auto files = folder.files;
                files[kPersistent] = kRichAccount;
                files[kTemporary] = kRichRun;
                files[damaged] = *text;
                std::string error;
                bool stillASave = false;
                try {
                    stillASave = readSaveText(makeSaveText({files[kPersistent], files[kTemporary]}), error)
                                     .has_value();
                } catch (const std::exception&) { // bytes that are not text make no save text
                }
                MemoryDisk after;
                after.files = start(files);
                SaveStore store(after, nullptr);
                std::set<std::string> touched;
                if (!aFile || withRecord == Record::Kept) {
                    // Nothing is touched: the record brings back a damaged file, and a damaged
                    // record leaves the files as they are.
                } else if (std::string(d.what) == "emptied" || std::string(d.what) == "cut short here") {
                    for (size_t j = std::string(d.what) == "emptied" ? 0 : i; j < original.size(); ++j)
                        if (auto k = keyAt(original, j)) touched.insert(*k);
                } else {
                    if (auto k = keyAt(original, i)) touched.insert(*k);
                    // A damaged line end joins the line to the next one: that one is touched too.
                    if (original[i] == '\n' && i + 1 < original.size())
                        if (auto k = keyAt(original, i + 1)) touched.insert(*k);
                }
                bool caseLost = false;
                for (const SaveKey& k : saveKeys()) {
                    if (playedKeys.count(k.key)) continue;
                    const auto now = asRead(k, store.file(k.file).raw(k.section, k.key));
                    const auto then = asRead(k, was.file(k.file).raw(k.section, k.key));
                    const auto old = asRead(k, backup.file(k.file).raw(k.section, k.key));
                    const bool ok = touched.count(k.key) && k.file == std::string(damaged)
                                        ? (now == then || now == old)
                                        : now == then;
                    if (!ok) {
                        caseLost = true;
                        if (!stillASave || withRecord == Record::Kept)
                            ADD_FAILURE()
                                << damaged << " byte " << i << " " << d.what << ": " << k.key << " reads "
                                << now.value_or("(absent)") << ", was " << then.value_or("(absent)");
                    }
                }
                if (caseLost) (stillASave && withRecord == Record::None ? t.undetectable : t.lost) += 1;
                const std::string pid = store.file(kPersistent).text("player", "pid");
                EXPECT_FALSE(pid.empty()) << damaged << " byte " << i << " " << d.what;
                if (!stillASave || withRecord == Record::Kept) {
                    EXPECT_EQ(pid, "ID_1234") << damaged << " byte " << i << " " << d.what;
                }
            }
        }
    }
    const std::string suffix = withRecord == Record::Kept ? "_with_record" : "";
    ::testing::Test::RecordProperty("cases" + suffix, t.cases);
    ::testing::Test::RecordProperty("lost" + suffix, t.lost);
    ::testing::Test::RecordProperty("undetectable" + suffix, t.undetectable);
    std::printf("damage checker, %s: %d cases, %d with keys lost, %d that leave another save the game "
                "could write\n",
                what, t.cases, t.lost, t.undetectable);
    return t;
}

// The launch's own steps, in memory.
std::map<std::string, std::string> startInMemory(const std::map<std::string, std::string>& files) {
    MemoryDisk disk;
    disk.files = files;
    DebugLog log;
    SaveStore store(disk, &log);
    prepareSaveFolder(store, kNow, &log);
    return disk.files;
}

// The game itself, started headless on a folder for one step.
std::map<std::string, std::string> startTheGame(const std::map<std::string, std::string>& files) {
    namespace fs = std::filesystem;
    TempDir dir("clutch-damage");
    for (const auto& [name, data] : files) {
        fs::create_directories((dir.path / name).parent_path());
        std::ofstream(dir.path / name, std::ios::binary) << data;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string d = dir.path.string();
        std::freopen("/dev/null", "w", stderr);
        ::execl(CLUTCH_TEST_BINARY, CLUTCH_TEST_BINARY, "--headless", "--data-dir", d.c_str(), "--steps", "1",
                "--score-server", "off", "--seed", "1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::map<std::string, std::string> out;
    for (const char* name : {kPersistent, kTemporary}) {
        std::ifstream in(dir.path / name, std::ios::binary);
        if (in) out[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

} // namespace

TEST(DamageChecker, NoKeyIsLostToTheDamageOfAnyByte) {
    for (Record r : {Record::None, Record::Kept}) EXPECT_EQ(checkEveryDamage(startInMemory, 1, r).lost, 0);
}

// What the launch keeps of a file unlike the record: a file with a damaged byte or a change
// made by hand is kept aside before the record's file replaces it; a file a stopped write left
// as the generation before is simply written again; a file the record says is gone goes aside.
TEST(DamageChecker, AFileUnlikeTheRecordIsKeptAsideUnlessAWriteWasStopped) {
    const struct {
        const char* what;
        std::optional<std::string> onDisk;
        bool keptAside;
    } cases[] = {
        {"a digit deleted", "[player]\ngold=2469\ndinolist=[1,2,3]\n", true},
        {"the generation before", kOldRun, false},
        {"gone", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDisk d;
        d.files[kPersistent] = kNewAccount;
        if (c.onDisk) d.files[kTemporary] = *c.onDisk;
        d.files[kCommitRecord] = makeCommitRecord({kNewAccount, kNewRun}, {kNewAccount, kOldRun}, 3);
        DebugLog log;
        SaveStore s(d, &log);
        followCommitRecord(s, &log);
        EXPECT_EQ(pairOf(d), (SaveContents{kNewAccount, kNewRun}));
        EXPECT_EQ(d.files.count("temporary.ini.damaged") == 1, c.keptAside);
        if (c.keptAside) {
            EXPECT_EQ(d.files["temporary.ini.damaged"], *c.onDisk);
        }
        EXPECT_EQ(s.generation(), 3u);
    }
    // A run the record says was deleted (a prestige stopped before the run went) goes aside.
    MemoryDisk d;
    d.files[kPersistent] = kNewAccount;
    d.files[kTemporary] = kNewRun;
    d.files[kCommitRecord] = makeCommitRecord({kNewAccount, std::nullopt}, {kNewAccount, kOldRun}, 4);
    SaveStore s(d, nullptr);
    followCommitRecord(s, nullptr);
    EXPECT_EQ(pairOf(d), (SaveContents{kNewAccount, std::nullopt}));
    EXPECT_EQ(d.files["temporary.ini.damaged"], kNewRun);

    // Both files deleted to begin again: a new game, and the record goes with them.
    MemoryDisk gone;
    gone.files[kCommitRecord] = makeCommitRecord({kNewAccount, kNewRun}, {kNewAccount, kOldRun}, 5);
    SaveStore fresh(gone, nullptr);
    followCommitRecord(fresh, nullptr);
    EXPECT_TRUE(gone.files.empty());
}

// The same on the game itself: every seventh byte here, and with a kept record (whose own
// bytes are damaged too, four times the cases; the in-memory check above takes every byte)
// every 35th; `scripts/check-save-damage` goes over every byte (CLUTCH_DAMAGE_EVERY=1).
TEST(DamageChecker, TheGameItselfLosesNoKey) {
    const char* every = std::getenv("CLUTCH_DAMAGE_EVERY");
    // The keys a step of play writes from the clock are left out.
    for (Record r : {Record::None, Record::Kept}) {
        const unsigned long stride = every ? std::strtoul(every, nullptr, 10) : r == Record::Kept ? 35 : 7;
        EXPECT_EQ(checkEveryDamage(startTheGame, stride, r,
                                   {keys::kLastonline, keys::kPiggybank, keys::kLastopened})
                      .lost,
                  0);
    }
}
