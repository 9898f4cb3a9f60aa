// Export and import of both save files as one text, and the backup generations: rotation,
// restore, and what the game does with a lost save at launch.
#include "platform/DebugLog.h"
#include "platform/SaveStore.h"
#include "state/Backups.h"
#include "state/GameState.h"
#include "state/SaveFiles.h"
#include "stats/StatRules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace clutch;

namespace {

// The account's file. Several tests compare it byte for byte after a round trip, so its text
// matters and not just its values.
const std::string kAccount =
    "[player]\nusername=\"Rex\"\npid=\"ID_7\"\ngems=350\nupgrades=[3,2]\nachievements=[[1,5],[0,0]]\n";
// The run's file. It ends inside [dinochest], so a line appended to it belongs to that section.
const std::string kRun =
    "[player]\ngold=900\neggclicks=40\neggclicksleft=12\ndinolist=[1,2,3]\n[dinochest]\nlastopened=20000.5\n";
// The current time in days; fractions are parts of a day, so 10.0 / 1440 is ten minutes. In
// minutes this is 20000 * 1440 = 28800000, the form of the second number in a backup's name.
constexpr double kNow = 20000;
// What the command line and the settings panel check an import against.
const std::vector<ElementBound> kGameBounds = upgradeLevelBounds(kGameStatRules);

std::string b64(const std::string& s) {
    // Base64 turns each 3 bytes, or a last part of them, into 4 characters, and EVP_EncodeBlock
    // adds a NUL. For "hello" that is 4 * ((5 + 2) / 3) + 1 = 9 bytes of room. The returned
    // length, 8, leaves the NUL out, and the resize drops it.
    std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
    out.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                   reinterpret_cast<const unsigned char*>(s.data()),
                                                   static_cast<int>(s.size()))));
    return out;
}

// A text whose document was changed after it was made (the checksum kept as it was).
std::string edited(const std::string& text, const std::function<void(nlohmann::json&)>& change) {
    std::string error;
    // Decoding gives 3 bytes for 4 characters, so a buffer as long as the text is large enough.
    std::string json(text.size(), '\0');
    json.resize(static_cast<size_t>(EVP_DecodeBlock(reinterpret_cast<unsigned char*>(json.data()),
                                                    reinterpret_cast<const unsigned char*>(text.data()),
                                                    static_cast<int>(text.size()))));
    // EVP_DecodeBlock counts the "=" padding as zero bytes at the end. The document ends with "}",
    // so cutting after the last one removes them before parsing.
    json.resize(json.find_last_of('}') + 1);
    auto doc = nlohmann::json::parse(json);
    change(doc);
    return b64(doc.dump());
}

// Starts each test with a sound account and a sound run on the disk. `store` is already built when
// `SetUp` puts the files there, so the tests count on it reading nothing at construction. Tests
// that later change `disk.files` by hand go behind the store's back; where it may already hold a
// file, `forget` makes it read the disk again.
struct Folder : ::testing::Test {
    MemoryDisk disk;
    DebugLog log;
    SaveStore store{disk, &log};
    void SetUp() override {
        disk.files["persistent.ini"] = kAccount;
        disk.files["temporary.ini"] = kRun;
    }
};

TEST_F(Folder, ExportThenImportBringsBackBothFilesAndBacksUpTheCurrentOnes) {
    const std::string text = exportSave(store);
    // The alphabet has no blank and no line break, so the text can be pasted as one word.
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    // The import has to find a folder that differs from the text in both ways: one file with other
    // contents and one that is gone.
    disk.files["temporary.ini"] = "[player]\ngold=1\n";
    disk.files.erase("persistent.ini");

    // A text wrapped by a mail program reads as well.
    std::string wrapped;
    // Lines of 60 characters with CR LF after each, the last included. The import has to skip the
    // breaks before it decodes.
    for (size_t i = 0; i < text.size(); i += 60) wrapped += text.substr(i, 60) + "\r\n";
    ASSERT_TRUE(importSave(store, wrapped, kGameBounds, kNow, &log));
    EXPECT_EQ(disk.files["persistent.ini"], kAccount);
    EXPECT_EQ(disk.files["temporary.ini"], kRun);
    EXPECT_EQ(store.file("temporary.ini").number("player", "gold", 0), 900); // the store reads the new files
    // The files it replaced are the newest backup.
    ASSERT_EQ(backupNames(disk).size(), 1u);
    std::string error;
    // A backup has the same format as an export, so the same reader opens it.
    const auto before = readSaveText(disk.files[backupNames(disk)[0]], error);
    ASSERT_TRUE(before) << error;
    EXPECT_EQ(before->temporary, "[player]\ngold=1\n");
    // That the account was missing is recorded as such and not as an empty file, so going back to
    // this backup can tell the two apart.
    EXPECT_FALSE(before->persistent.has_value());
}

TEST_F(Folder, ADamagedOrForeignTextIsRefusedWithOneLineAndChangesNothing) {
    const std::string good = makeSaveText({kAccount, kRun});
    // `says` is a part of the expected message, which pins down the check that refuses the text.
    // Those made with `makeSaveText` have a matching checksum and fail on their contents, while
    // `edited` leaves the old checksum in place. The cut text is shortened to a multiple of 4
    // characters, 300 / 2 / 4 * 4 = 148 for example, so it is still valid base64 and gets as far
    // as the parsing.
    const struct {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"not base64", "this is a letter, not a save", "not base64"},
        {"base64 of something else", b64("hello"), "not a saved game of Clutch"},
        {"another game", b64(R"({"game":"other","version":1,"files":{},"sha256":""})"),
         "not a saved game of Clutch"},
        {"a later version", edited(good, [](auto& d) { d["version"] = 2; }), "version 2"},
        {"a changed file",
         edited(good, [](auto& d) { d["files"]["temporary.ini"] = "[player]\ngold=99999999\n"; }),
         "checksum"},
        {"a cut text", good.substr(0, good.size() / 2 / 4 * 4), "not a saved game"},
        {"a damaged file", makeSaveText({kAccount, std::string("[player]\ngold=900\noops\n")}), "line 3"},
        {"a value no play makes", makeSaveText({kAccount, std::string("[player]\ngold=-5\n")}), "gold"},
        {"a list where a number goes", makeSaveText({kAccount, std::string("[player]\ngold=[1]\n")}), "gold"},
        {"a negative dinosaur count", makeSaveText({kAccount, std::string("[player]\ndinolist=[1,-2]\n")}),
         "dinolist"},
        {"a part of an egg's click", makeSaveText({kAccount, std::string("[player]\neggclicksleft=2.5\n")}),
         "eggclicksleft"},
        {"a last-online time in year 9999",
         makeSaveText({kAccount, std::string("[player]\nlastonline=2932896\n")}), "lastonline"},
        {"an id the score server never issues",
         makeSaveText({std::string("[player]\nusername=\"Rex\"\npid=\"1234\"\n"), kRun}), "pid"},
        {"an empty file", makeSaveText({std::string(), kRun}), "holds no key"},
        {"a save with neither file (it would delete both)", makeSaveText({}), "no save file"},
        {"a text longer than any save", good + std::string(kMaxSaveTextBytes, 'A'), "larger than any"},
    };
    // A copy of the whole disk. Backups are files on it too, so comparing with it also shows that
    // a refused import leaves no backup.
    const auto before = disk.files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TransferResult r = importSave(store, c.text, kGameBounds, kNow, &log);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        // The message is shown as one line, so nothing quoted from the text may bring a line break
        // in.
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
        EXPECT_EQ(disk.files, before);
    }
}

// An upgrade's level is checked against its card's maximum, element by element: a level play
// can reach is taken, any other is refused, naming the key, with nothing changed.
TEST_F(Folder, AnImportedUpgradeLevelIsWithinItsMaximum) {
    const int capped = upgrades::kAutoclickInterval; // a card whose maximum is small
    const double most = upgradeCard(capped)->maxLevel;
    // The three assertions guard what the table below takes for granted: 999 is too much for the
    // first card, allowed for the second, and the third has no card at all. If the shop's cards
    // change, the test stops here and not with a puzzling case.
    ASSERT_LT(most, 999);
    ASSERT_GE(upgradeCard(upgrades::kMaxClickPower)->maxLevel, 999);
    ASSERT_EQ(upgradeCard(upgrades::kPointBoost), nullptr); // the shop does not sell it
    // The level list with `level` at `index` and 1 elsewhere up to it.
    auto withLevel = [](int index, const std::string& level) {
        // withLevel(2, "7") gives upgrades=[1,1,7]. The 1s in front are there to put the level at
        // its index, as a level is matched to its upgrade by position.
        std::string list = "[";
        for (int i = 0; i < index; ++i) list += "1,";
        return "[player]\nusername=\"Rex\"\npid=\"ID_7\"\nupgrades=" + list + level + "]\n";
    };
    // Writes the number as the game stores it, so an accepted text is in the game's own form.
    auto number = [](double v) { return formatStoredNumber(v); };
    // `taken` says whether the import must succeed. An upgrade without a card has no maximum to
    // compare with, so its 999 passes, and a list that stops early is accepted because the missing
    // levels are simply not there to be checked.
    const struct {
        const char* what;
        std::string account;
        bool taken;
    } cases[] = {
        {"at its maximum", withLevel(capped, number(most)), true},
        {"one above its maximum", withLevel(capped, number(most + 1)), false},
        {"999 where the maximum is lower", withLevel(capped, "999"), false},
        {"a part of a level", withLevel(capped, number(most - 0.5)), false},
        {"a negative level", withLevel(capped, "-1"), false},
        {"999 where the maximum is higher", withLevel(upgrades::kMaxClickPower, "999"), true},
        {"999 on an upgrade the shop does not sell", withLevel(upgrades::kPointBoost, "999"), true},
        {"a list that ends before the upgrade", withLevel(0, "1"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        disk.files["persistent.ini"] = kAccount;
        disk.files["temporary.ini"] = kRun;
        // The case before may have imported other contents. Resetting the disk is not enough,
        // since the store might still answer from what it read then.
        store.forget("persistent.ini");
        store.forget("temporary.ini");
        const auto before = disk.files;
        const TransferResult r = importSave(store, makeSaveText({c.account, kRun}), kGameBounds, kNow, &log);
        EXPECT_EQ(r.ok, c.taken) << r.error;
        if (c.taken) {
            // The account is stored exactly as it stood in the text, not parsed and written anew.
            EXPECT_EQ(disk.files["persistent.ini"], c.account);
        } else {
            EXPECT_NE(r.error.find("persistent.ini: upgrades "), std::string::npos) << r.error;
            EXPECT_EQ(disk.files, before);
        }
        // An accepted import leaves a backup of the files it replaced. Removing it gives each case
        // the same folder; `rfind` with position 0 tests for the prefix.
        std::erase_if(disk.files, [](const auto& f) { return f.first.rfind("backups/", 0) == 0; });
    }
}

// A key the game does not know (a newer version's) is kept as it is: backed up, exported,
// imported, and written back when the game changes the file.
TEST_F(Folder, AnUnknownKeyIsKeptAndBlocksNothing) {
    // kRun ends in [dinochest], so the unknown key lands in that section.
    disk.files["temporary.ini"] = kRun + "note=1\n";
    EXPECT_TRUE(takeBackup(disk, kNow, &log));
    const std::string text = exportSave(store);
    disk.files["temporary.ini"] = "[player]\ngold=1\n";
    ASSERT_TRUE(importSave(store, text, kGameBounds, kNow + 1, &log));
    EXPECT_EQ(disk.files["temporary.ini"], kRun + "note=1\n");
    // Up to here the text was only copied. Changing gold makes the store write the file from its
    // parsed form, and the unknown key must be in there as well.
    store.file("temporary.ini").setNumber("player", "gold", 901);
    store.flush(true);
    EXPECT_NE(disk.files["temporary.ini"].find("note=1\n"), std::string::npos) << disk.files["temporary.ini"];
}

TEST_F(Folder, BackupsKeepTheLastFiveDifferentGenerations) {
    // Eight different runs, one a day, with gold 0 to 7. Trying again with unchanged files must
    // not add a copy, or equal generations would push the older ones out.
    for (int i = 0; i < 8; ++i) {
        disk.files["temporary.ini"] = "[player]\ngold=" + std::to_string(i) + "\n";
        EXPECT_TRUE(takeBackup(disk, kNow + i, &log));
        EXPECT_FALSE(takeBackup(disk, kNow + i, &log)); // the same files again: nothing new
    }
    const auto names = backupNames(disk);
    ASSERT_EQ(names.size(), 5u);
    std::string error;
    for (int n = 0; n < 5; ++n) {
        auto c = readSaveText(disk.files[names[static_cast<size_t>(n)]], error);
        ASSERT_TRUE(c) << error;
        // The newest comes first: n = 0 holds gold 7 and n = 4 holds gold 3. Gold 0, 1 and 2 were
        // dropped.
        EXPECT_EQ(c->temporary, "[player]\ngold=" + std::to_string(7 - n) + "\n");
    }

    // In play at most one every ten minutes.
    disk.files["temporary.ini"] = "[player]\ngold=100\n";
    // The newest backup is from kNow + 7. Nine minutes later nothing is taken although the files
    // have changed; at ten minutes it is due.
    EXPECT_FALSE(takeBackupIfDue(disk, kNow + 7 + 9.0 / 1440, &log));
    EXPECT_TRUE(takeBackupIfDue(disk, kNow + 7 + 10.0 / 1440, &log));

    // Restore: generation 3 comes back, and the files it replaced become the newest.
    ASSERT_TRUE(restoreBackup(store, 3, kNow + 8, &log));
    // The backup just taken is generation 1 with gold 100, then come 7 and 6, so generation 3 is
    // gold 6.
    EXPECT_EQ(disk.files["temporary.ini"], "[player]\ngold=6\n");
    // With five generations kept there is no sixth, and the restore reports failure.
    EXPECT_FALSE(restoreBackup(store, 6, kNow + 8, &log).ok);
}

// At launch each damaged key is repaired on its own from the newest backup that holds a good
// value for it; the sound keys and the sound file stay as they are.
TEST(Launch, DamagedKeysComeBackFromTheNewestBackupThatHoldsThem) {
    // These go into the backup. Each value differs from those in kAccount and kRun, so the result
    // shows where a key came from: gold 77 is the backup's, 900 the file's and 100 a new game's.
    const std::string oldAccount = "[player]\nusername=\"Old\"\npid=\"ID_1\"\ngems=5\n";
    const std::string oldRun = "[player]\ngold=77\ndinolist=[4,5]\n";
    // For the two files, nullopt means that the file does not exist and "" that it is empty. A
    // missing run next to a sound account is normal after a prestige and is not repaired, while a
    // missing account next to a run is. With both missing it is a first start, even though a
    // backup exists.
    const struct {
        const char* what;
        std::optional<std::string> persistent, temporary;
        const char* username;
        double gold;
        std::vector<double> dinolist; // its first elements
        bool repaired;                // told the player, and no backup taken of this start
    } cases[] = {
        {"both files sound", kAccount, kRun, "Rex", 900, {1, 2, 3}, false},
        {"the account file gone: the account from the backup, the run kept",
         std::nullopt,
         kRun,
         "Old",
         900,
         {1, 2, 3},
         true},
        {"after a prestige: the run gone, the account there", kAccount, std::nullopt, "Rex", 100, {0}, false},
        {"a first start", std::nullopt, std::nullopt, "", 100, {0}, false},
        {"an empty account file", "", kRun, "Old", 900, {1, 2, 3}, true},
        {"a run file with nothing readable", kAccount, std::string("\x01\x02\n"), "Rex", 77, {4, 5}, true},
        {"a run file larger than any save",
         kAccount,
         "[player]\ngold=1\nx=" + std::string(kMaxSaveFileBytes, '1') + "\n",
         "Rex",
         77,
         {4, 5},
         true},
        {"a bad token in a list: that list from the backup",
         kAccount,
         "[player]\ngold=900\ndinolist=[zz,6,7]\n",
         "Rex",
         900,
         {4, 5},
         true},
        {"a list cut short: that list from the backup",
         kAccount,
         "[player]\ngold=900\ndinolist=[1,2\n",
         "Rex",
         900,
         {4, 5},
         true},
        {"a value the game never writes",
         kAccount,
         "[player]\ngold=-3\ndinolist=[1,2,3]\n",
         "Rex",
         77,
         {1, 2, 3},
         true},
        {"a name with bytes that are not text",
         "[player]\nusername=\"R\xFFx\"\npid=\"ID_7\"\n",
         kRun,
         "Old",
         900,
         {1, 2, 3},
         true},
        {"a line that names no key: the keys it may have held from the backup",
         kAccount,
         std::string("[player]\ngold=900\noops\n"),
         "Rex",
         900,
         {4, 5},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDisk disk;
        DebugLog log;
        // The old files are put on the disk only to be backed up, dated a day before the launch.
        // They are then erased, so a case with nullopt really has no file.
        disk.files["persistent.ini"] = oldAccount;
        disk.files["temporary.ini"] = oldRun;
        ASSERT_TRUE(takeBackup(disk, kNow - 1, &log));
        disk.files.erase("persistent.ini");
        disk.files.erase("temporary.ini");
        if (c.persistent) disk.files["persistent.ini"] = *c.persistent;
        if (c.temporary) disk.files["temporary.ini"] = *c.temporary;

        SaveStore store(disk, &log);
        // Must run before `startupLoad`, which would quietly read a damaged key as absent: the
        // damaged gold would load as 100 and not as the backup's 77.
        const SaveRepair r = prepareSaveFolder(store, kNow, &log);
        GameState gs;
        startupLoad(store, gs);
        EXPECT_EQ(gs.username, c.username);
        // In the cases where only `dinolist` is damaged, gold stays 900: the repair takes single
        // keys from the backup and not the whole file.
        EXPECT_EQ(gs.gold, c.gold);
        for (size_t i = 0; i < c.dinolist.size(); ++i) EXPECT_EQ(gs.dinolist[i], c.dinolist[i]) << i;
        EXPECT_EQ(r.fromBackup, c.repaired);
        EXPECT_EQ(r.notice.empty(), !c.repaired);
        if (c.repaired) {
            // The notice names the backup's own time, not the launch's. `backupTimeText` takes
            // minutes: 19999 * 24 * 60 = 28798560.
            EXPECT_EQ(r.notice,
                      "Your save was repaired from the backup of " + backupTimeText((kNow - 1) * 24 * 60));
            EXPECT_EQ(backupNames(disk).size(), 1u); // no generation of a start that repaired
        }
        // What was sound in the files is what the game reads: only damaged keys changed.
        if (c.temporary == kRun) {
            // Compared byte for byte, so a sound file may not even be rewritten in another layout
            // while the other one is repaired.
            EXPECT_EQ(disk.files["temporary.ini"], kRun);
        }
        if (c.persistent == kAccount) {
            EXPECT_EQ(disk.files["persistent.ini"], kAccount);
        }
        EXPECT_TRUE(r.readBackCleanly);
    }
}

// The backups are the files named as the game names them, newest (the highest number) first;
// a blank before a number is allowed, as it always was.
TEST(Launch, BackupsAreTheFilesNamedAsTheGameNamesThem) {
    MemoryDisk disk;
    // The first three fit the pattern. The others fail by one thing each: text after .txt, a cut
    // ending, a letter for the second number, no second number, and another name altogether.
    for (const char* name : {"save-00000003-28800000.txt", "save-1-2.txt", "save- 2-5.txt",
                             "save-4-6.txt.tmp", "save-5-7.tx", "save-6-x.txt", "save-7.txt", "notes.txt"})
        disk.files[std::string("backups/") + name] = "x";
    // Ordered by the first number: 3, 2, 1. Sorting the names as text would put the one with the
    // blank last, as a blank comes before the digits.
    const std::vector<std::string> expected = {"backups/save-00000003-28800000.txt", "backups/save- 2-5.txt",
                                               "backups/save-1-2.txt"};
    EXPECT_EQ(backupNames(disk), expected);
}

// A write stopped half way leaves a temporary file (of a backup, a save file, the commit
// record); the next launch removes it and keeps the generations and the files.
TEST(Launch, StrayTemporaryBackupFilesAreRemoved) {
    MemoryDisk disk;
    DebugLog log;
    disk.files["temporary.ini"] = kRun;
    ASSERT_TRUE(takeBackup(disk, kNow - 1, &log));
    const std::string kept = backupNames(disk).at(0);
    // The leftover has a higher number than the one real backup, so it would come out as the
    // newest if it were taken for a generation.
    disk.files["backups/save-00000002-28800000.txt.tmp"] = "half a text";
    disk.files["temporary.ini.tmp"] = "[player]\ngold=";
    disk.files["save.commit.tmp"] = "half";
    SaveStore store(disk, &log);
    // The clean-up is part of this call, made before anything is loaded from the folder.
    prepareSaveFolder(store, kNow, &log);
    EXPECT_FALSE(disk.files.count("backups/save-00000002-28800000.txt.tmp"));
    EXPECT_FALSE(disk.files.count("temporary.ini.tmp"));
    EXPECT_FALSE(disk.files.count("save.commit.tmp"));
    // ".tmp" is the only difference between the leftovers and the files that matter, so the test
    // makes sure that the clean-up does not reach those.
    EXPECT_EQ(disk.files["temporary.ini"], kRun);
    EXPECT_TRUE(disk.files.count(kept));
}

// The command line: exit 0, or 2 with one line on stderr and nothing changed.
int run(const std::vector<std::string>& args, std::string& err) {
    // The name is made before the fork, so parent and child agree on it; in the child getpid()
    // would return another id.
    const auto errFile =
        std::filesystem::temp_directory_path() / ("clutch-cmd-err-" + std::to_string(::getpid()));
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The redirected stderr stays in place across `execv`, so the program's own messages land
        // in the file.
        std::freopen(errFile.c_str(), "w", stderr);
        std::vector<char*> argv{const_cast<char*>(CLUTCH_TEST_BINARY)};
        // The pointers lead into `args`, which the caller keeps alive, and the child has its own
        // copy of that memory. `execv` needs the null pointer added below as the end of the list.
        // If it returns at all the start failed, and `_exit` leaves with 127 without running the
        // test's own exit code a second time.
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(CLUTCH_TEST_BINARY, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Read only after `waitpid`, when the program has ended and its message is complete.
    std::ifstream in(errFile);
    err.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(errFile);
    // A program ended by a signal has no exit code. The -1 keeps a crash from passing for 0 or 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SaveCommands, ExportImportAndRestoreFromTheCommandLine) {
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("clutch-cmd-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "save");
    // The unnamed stream is closed at the end of the statement, so the file is complete before a
    // command is started on the folder.
    std::ofstream(dir / "save" / "persistent.ini") << kAccount;
    std::ofstream(dir / "save" / "temporary.ini") << kRun;
    // The exported text lies next to the save folder and not in it, so it is never among the files
    // the game looks after.
    const std::string d = (dir / "save").string(), text = (dir / "save.txt").string();
    std::string err;
    ASSERT_EQ(run({"--data-dir", d, "--export-save", text}, err), 0) << err;

    // The run now differs from the exported one, so the import below has something to replace and
    // to back up.
    std::ofstream(dir / "save" / "temporary.ini", std::ios::trunc) << "[player]\ngold=5\n";
    std::ofstream(dir / "bad.txt") << "not a save";
    EXPECT_EQ(run({"--data-dir", d, "--import-save", (dir / "bad.txt").string()}, err), 2);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists(dir / "save" / "backups")); // nothing changed
    // 64 times the largest text allowed. The message has to name the size, though the text also
    // holds no saved game.
    std::ofstream(dir / "huge.txt") << std::string(64 * kMaxSaveTextBytes, 'A');
    EXPECT_EQ(run({"--data-dir", d, "--import-save", (dir / "huge.txt").string()}, err), 2);
    EXPECT_NE(err.find("larger than any saved game"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "save" / "backups"));
    // The format and the checksum are fine here. What is refused is the level 999 at index 2, so
    // the command applies the same upgrade maximums as the import within the game.
    std::ofstream(dir / "above.txt") << makeSaveText(
        {std::string("[player]\nusername=\"Rex\"\npid=\"ID_7\"\nupgrades=[0,0,999]\n"), kRun});
    EXPECT_EQ(run({"--data-dir", d, "--import-save", (dir / "above.txt").string()}, err), 2);
    EXPECT_NE(err.find("upgrades holds no value the game writes"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "save" / "backups"));

    ASSERT_EQ(run({"--data-dir", d, "--import-save", text}, err), 0) << err;
    std::ifstream t(dir / "save" / "temporary.ini");
    // The import is compared byte for byte with what was exported at the start.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(t), {}), kRun);

    // The one backup is the one the import just made, so restoring number 1 undoes the import and
    // gold 5 is back.
    ASSERT_EQ(run({"--data-dir", d, "--restore-backup", "1"}, err), 0) << err;
    std::ifstream t2(dir / "save" / "temporary.ini");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(t2), {}), "[player]\ngold=5\n");
    EXPECT_EQ(run({"--data-dir", d, "--restore-backup", "9"}, err), 2);

    // A backup placed by hand that holds what the game would not write is refused as an
    // import is, and nothing changes.
    std::ofstream(dir / "save" / "backups" / "save-99999999-30000000.txt") << makeSaveText(
        {std::string("[player]\nusername=\"Rex\"\npid=\"ID_7\"\nupgrades=[0,0,999]\n"), kRun});
    // Joins both files with a "|" after each, so text that moved from one file to the other would
    // not compare as equal. A file that is missing reads as empty.
    auto files = [&] {
        std::string both;
        for (const char* name : {"persistent.ini", "temporary.ini"}) {
            std::ifstream in(dir / "save" / name);
            both += std::string(std::istreambuf_iterator<char>(in), {}) + "|";
        }
        return both;
    };
    const std::string before = files();
    // The file placed by hand has the highest number and is therefore generation 1, the one asked
    // for here.
    EXPECT_EQ(run({"--data-dir", d, "--restore-backup", "1"}, err), 2);
    EXPECT_NE(err.find("upgrades holds no value the game writes"), std::string::npos) << err;
    EXPECT_EQ(files(), before);
    fs::remove_all(dir);
}

} // namespace
