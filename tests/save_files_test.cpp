// The two save files: the start-up load with its absent-key values, `save`, the full reset
// and the prestige wipe, and the save when the application quits or goes to the background.
#include "Harness.h"
#include "platform/SaveStore.h"
#include "state/Backups.h"
#include "state/GameState.h"
#include "state/SaveFiles.h"

#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::Harness;

namespace {

// Writes a list whose first element is `first`, cut to a whole number, and whose others equal
// their own index, so a shifted element shows up: list(3, 5) gives "[5,1,2]" and list(0) gives
// "[]".
std::string list(int n, double first = 0) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(static_cast<int>(i == 0 ? first : i));
    return s + "]";
}

TEST(StartupLoad, NoFilesGiveANewGame) {
    Harness h;
    GameState gs;
    // None of these is a new game's value, so a field the load left untouched would fail below.
    // The same goes for `clickpower`, which has to come back from 7 to 1.
    gs.gold = gs.gems = gs.bones = gs.eggclicks = gs.eggclicksleft = -1;
    gs.clickpower = 7;
    startupLoad(h.store, gs);
    EXPECT_EQ(gs.gold, 100);
    EXPECT_EQ(gs.gems, 200);
    EXPECT_EQ(gs.bones, 0);
    EXPECT_EQ(gs.eggclicks, 10);
    EXPECT_EQ(gs.eggclicksleft, 10);
    EXPECT_EQ(gs.dinolist, std::vector<double>(31, 0));
    EXPECT_EQ(gs.dinoprestige, std::vector<double>(31, 0));
    EXPECT_EQ(gs.username, "");
    EXPECT_EQ(gs.pid, "");
    EXPECT_EQ(gs.clickpower, 1);
}

TEST(StartupLoad, StoredListsArePaddedToOnePerSpeciesAndLongerOnesKeptWhole) {
    struct Case {
        int stored;
        size_t loaded;
    };
    // 20 stored elements are filled up to 31, 40 stay 40, and an empty list ends as 31 zeros. The
    // load sets a minimum length and no maximum, so code that walks these lists can meet more than
    // 31 entries.
    for (Case c : {Case{20, 31}, Case{31, 31}, Case{40, 40}, Case{0, 31}}) {
        Harness h;
        h.file("temporary.ini", "[player]\ndinolist=" + list(c.stored, 5) + "\n");
        h.file("persistent.ini", "[player]\ndinoprestige=" + list(c.stored, 2) + "\n");
        GameState gs;
        startupLoad(h.store, gs);
        ASSERT_EQ(gs.dinolist.size(), c.loaded) << c.stored;
        ASSERT_EQ(gs.dinoprestige.size(), c.loaded) << c.stored;
        for (size_t i = 0; i < c.loaded; ++i) {
            // With 20 stored, index 0 wants 5, index 19 wants 19, and indexes 20 to 30 want the
            // padding's 0.
            const double want = i < static_cast<size_t>(c.stored) ? (i == 0 ? 5 : static_cast<double>(i)) : 0;
            EXPECT_EQ(gs.dinolist[i], want) << c.stored << " at " << i;
        }
    }
}

TEST(StartupLoad, ValuesThatAreNotWhatTheirKeyHoldsReadAsAbsent) {
    Harness h;
    // One sound key stands among the bad ones: `eggclicksleft` must load as 12 although the keys
    // around it fall back to their new-game values. A bad value costs its own key and not the
    // file.
    h.file("temporary.ini", "[player]\ngold=lots\neggclicks=nan\neggclicksleft=12\ndinolist={\"a\":1}\n");
    // "inf" parses as a double in many readers, yet counts as absent here, so `gems` becomes 200.
    // The unclosed list is treated differently from the object above: what was read before the cut
    // is kept.
    h.file("persistent.ini", "[player]\ngems=inf\nbones=7\ndinoprestige=[1,\n");
    GameState gs;
    startupLoad(h.store, gs);
    EXPECT_EQ(gs.gold, 100);
    EXPECT_EQ(gs.eggclicks, 10);
    EXPECT_EQ(gs.eggclicksleft, 12);
    EXPECT_EQ(gs.gems, 200);
    EXPECT_EQ(gs.bones, 7);
    EXPECT_EQ(gs.dinolist, std::vector<double>(31, 0));
    std::vector<double> cut(31, 0); // a list cut short keeps the elements before the cut
    cut[0] = 1;
    EXPECT_EQ(gs.dinoprestige, cut);
}

TEST(Save, GoldIsStoredRoundedUpWhileMemoryKeepsTheFraction) {
    Harness h;
    GameState gs;
    // The fraction has to survive in memory, since rounding there at each save would give the
    // player gold: 22.5 goes to the file as 23 and stays 22.5 in `gs`.
    gs.gold = 22.5;
    gs.gems = 201;
    gs.bones = 3;
    gs.eggclicks = 5020.02;
    gs.eggclicksleft = 5021;
    gs.dinolist[4] = 6;
    // Index 30 is the last of the 31 species, so a list written one short would be noticed.
    gs.dinoprestige[30] = 1;
    save(h.store, gs);
    EXPECT_EQ(gs.gold, 22.5);
    EXPECT_EQ(h.disk.durableWrites, 2); // both files, synced
    GameState back;
    // This load goes through the store that did the saving, so it may be served from memory. The
    // second load further down uses a new store and has to parse the text on the disk.
    startupLoad(h.store, back);
    EXPECT_EQ(back.gold, 23);
    EXPECT_EQ(back.gems, 201);
    EXPECT_EQ(back.bones, 3);
    // The rounding is for gold alone; the click count keeps its fraction through the file.
    EXPECT_EQ(back.eggclicks, 5020.02);
    EXPECT_EQ(back.eggclicksleft, 5021);
    EXPECT_EQ(back.dinolist, gs.dinolist);
    EXPECT_EQ(back.dinoprestige, gs.dinoprestige);

    // A fresh store reading the files from the disk sees the same.
    SaveStore again(h.disk, nullptr);
    GameState fromDisk;
    startupLoad(again, fromDisk);
    EXPECT_EQ(fromDisk.gold, 23);
    EXPECT_EQ(fromDisk.eggclicks, 5020.02);
}

TEST(Save, FullResetLeavesNoKeyAndStartsAsAFirstStart) {
    Harness h;
    h.file("persistent.ini", "[player]\nusername=\"Rex\"\npid=\"ID_1\"\ngems=5\nupgrades=[3]\n");
    h.file("temporary.ini", "[player]\ngold=999\n");
    h.startOnEggScreen();
    EXPECT_EQ(h.gs().username, "Rex");
    fullReset(*h.world);
    // The checks come after a step, once the world has had the chance to carry out the reset and
    // start over.
    h.step();
    // The two counts are added, so the sum is 0 just when neither file exists. A file left behind
    // empty would fail too.
    EXPECT_EQ(h.disk.files.count("persistent.ini") + h.disk.files.count("temporary.ini"), 0u);
    EXPECT_EQ(h.gs().username, "");
    EXPECT_EQ(h.gs().gems, 200);
    EXPECT_EQ(h.gs().gold, 100);

    // The backups are kept, and the newest brings the run back.
    ASSERT_FALSE(backupNames(h.disk).empty());
    // Generation 1 is the newest backup, and 20000 is the current time in days. The restore must
    // also refresh what the store holds, because the next two checks ask the same store that had
    // seen the files deleted.
    ASSERT_TRUE(restoreBackup(h.store, 1, 20000, nullptr));
    EXPECT_EQ(h.store.file("persistent.ini").text("player", "username"), "Rex");
    EXPECT_EQ(h.store.file("temporary.ini").number("player", "gold", 0), 999);
}

TEST(Save, PrestigeWipeKeepsThePersistentFileAndDropsTheRun) {
    Harness h;
    h.file("persistent.ini",
           "[player]\nusername=\"Rex\"\npid=\"ID_1\"\nupgrades=[0,0,3]\nachievements=[[1,150]]\n");
    h.file("temporary.ini", "[player]\ngold=5000\neggclicks=300\neggclicksleft=12\npiggybank=50\n");
    h.startOnEggScreen();
    // These three values are set in memory and appear in neither file above. Finding gems and
    // bones in persistent.ini afterwards shows that the wipe saves the account's part before it
    // drops the run.
    h.gs().gems = 300;
    h.gs().bones = 7;
    h.gs().dinoprestige[0] = 1;
    prestigeWipe(*h.world);
    h.step();
    EXPECT_EQ(h.disk.files.count("temporary.ini"), 0u);
    const IniFile& p = h.store.file("persistent.ini");
    EXPECT_EQ(p.text("player", "username"), "Rex");
    // Compared as raw text: the wipe rewrites the file, but keys it has no new value for must come
    // through character by character.
    EXPECT_EQ(p.raw("player", "upgrades"), "[0,0,3]");
    EXPECT_EQ(p.raw("player", "achievements"), "[[1,150]]");
    EXPECT_EQ(p.number("player", "gems", 0), 300);
    EXPECT_EQ(p.number("player", "bones", 0), 7);
    // The next run starts over on the run's values, and keeps the rest.
    h.step(2);
    // Gold and clicks are back at the values a start without files gives, 100 and 10, while gems
    // and prestige carry on from the run before.
    EXPECT_EQ(h.gs().gold, 100);
    EXPECT_EQ(h.gs().eggclicks, 10);
    EXPECT_EQ(h.gs().gems, 300);
    EXPECT_EQ(h.gs().dinoprestige[0], 1);
}

TEST(Save, QuittingOrGoingToTheBackgroundStoresTheClicksTakenOffTheEgg) {
    Harness h;
    h.startOnEggScreen();
    // A new egg needs 10 clicks and each press takes off one at the starting click power, so three
    // presses leave 7.
    for (int i = 0; i < 3; ++i) {
        h.pressEgg();
        h.step();
    }
    EXPECT_EQ(h.gs().eggclicksleft, 7);
    EXPECT_FALSE(h.disk.files.count("temporary.ini")); // no hatch yet: nothing written
    suspendGame(*h.world);
    // The new store knows nothing but the disk, so the 7 can come from nowhere but the file
    // written by `suspendGame`. A missing key would read as the fallback 0.
    SaveStore again(h.disk, nullptr);
    EXPECT_EQ(again.file("temporary.ini").number("player", "eggclicksleft", 0), 7);
}

} // namespace
