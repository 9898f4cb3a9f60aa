// What the player is told about the save files in play: a repair from a backup at launch, a
// save that cannot be written and then is again, each on show for a few seconds.
#include "Harness.h"
#include "platform/SaveStore.h"
#include "state/Backups.h"
#include "state/SaveFiles.h"
#include "state/Wallet.h"
#include "ui/SaveNotice.h"

#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::Harness;

namespace {

const std::string kAccount = "[player]\nusername=\"Rex\"\npid=\"ID_7\"\ngems=350\n";

nlohmann::json notice(Harness& h) {
    return clutch::dumpState(*h)["notice"];
}

} // namespace

TEST(SaveNotices, ARepairFromABackupIsShownOnceForAFewSeconds) {
    Harness h;
    h.file(keys::kPersistent, kAccount);
    h.file(keys::kTemporary, "[player]\ngold=4000\n");
    ASSERT_TRUE(takeBackup(h.disk, h.clock.now() - 1, nullptr));
    h.file(keys::kTemporary, "[player]\ngold=4x00\n"); // damaged since
    const SaveRepair r = prepareSaveFolder(h.store, h.clock.now(), &h.log);
    ASSERT_TRUE(r.fromBackup);
    h.startOnEggScreen();
    h.step();
    EXPECT_EQ(Wallet::of(*h.world).gold, 4000);
    EXPECT_EQ(notice(h), r.notice);
    ASSERT_NE(h.world->find<SaveNotice>(), nullptr);
    h.step(SaveNotice::kShowSteps);
    EXPECT_EQ(h.world->find<SaveNotice>(), nullptr);
    EXPECT_TRUE(notice(h).is_null());
    h.world->switchScreen(screens::kDinos);
    h.step(2);
    EXPECT_EQ(h.world->find<SaveNotice>(), nullptr); // once
}

// The start screen has no currency bar, and the band shows there too: here while a player who
// has not named themself yet is asked for a name.
TEST(SaveNotices, TheBandShowsOnTheStartScreenToo) {
    Harness h;
    h.file(keys::kTemporary, "[player]\ngold=4000\n");
    ASSERT_TRUE(takeBackup(h.disk, h.clock.now() - 1, nullptr));
    h.file(keys::kTemporary, "[player]\ngold=4x00\n");
    ASSERT_TRUE(prepareSaveFolder(h.store, h.clock.now(), &h.log).fromBackup);
    h.world->start();
    h.step(2);
    ASSERT_EQ(h.world->screen(), screens::kStart);
    ASSERT_TRUE(h.dialog.isOpen());
    EXPECT_NE(h.world->find<SaveNotice>(), nullptr);
    EXPECT_FALSE(notice(h).is_null());
}

// A disk that refuses every write: the player is told, the log gets one line however long it
// lasts, and when writes work again what was played meanwhile reaches the files.
TEST(SaveNotices, ASaveThatCannotBeWrittenIsToldRetriedAndNothingPlayedIsLost) {
    Harness h;
    h.file(keys::kPersistent, kAccount);
    h.file(keys::kTemporary, "[player]\ngold=100\n");
    h.startOnEggScreen();
    const size_t logLines = h.log.lines().size();
    h.disk.failWrites = true;
    for (int i = 0; i < 20 * SaveStore::kRetryFlushes; ++i) {
        Wallet::of(*h.world).gold += 1; // play goes on
        if (i % 60 == 0) save(*h.world);
        h.step();
    }
    EXPECT_EQ(notice(h), "Can't save: writes are failing");
    EXPECT_EQ(h.log.lines().size(), logLines + 1);
    const double gold = Wallet::of(*h.world).gold;
    h.disk.failWrites = false;
    save(*h.world);
    h.step(2);
    EXPECT_EQ(notice(h), "Your game is saved again");
    EXPECT_EQ(SaveStore(h.disk, nullptr).file(keys::kTemporary).number("player", "gold", 0), gold);
    EXPECT_EQ(h.log.lines().size(), logLines + 2);
}
