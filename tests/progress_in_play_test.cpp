// Achievement progress and the stat refresh as play drives them: the egg's calls, the unlock
// banner with its badge, and the moments at which the stat sheet is recomputed.
#include "Harness.h"
#include "achievements/Achievements.h"
#include "achievements/oAchievmentAquired.h"
#include "state/EggProgress.h"
#include "stats/Upgrades.h"
#include "ui/Screens.h"
#include "ui/TabBar.h"

#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::Harness;

namespace {

struct PlayTest : ::testing::Test {
    Harness h;
    void SetUp() override { h.startOnEggScreen(); }
    AchievementTable table() { return load_achievements(h.store); }
};

TEST_F(PlayTest, APlayerPressSetsClickPowerAndCountsAPress) {
    h.egg().stats().minclickpower = h.egg().stats().maxclickpower = 12;
    h.pressEgg();
    h.step();
    auto t = table();
    EXPECT_EQ(t[0][1], 12); // the click power as rolled
    EXPECT_EQ(t[0][0], 1);  // 12 reaches the first tier's 10
    EXPECT_EQ(t[10][1], 1);
    EXPECT_EQ(h.world->count<oAchievmentAquired>(), 1);
    const oTabAchievements* tab = h.world->find<oTabAchievements>();
    ASSERT_TRUE(tab->noti);
}

TEST_F(PlayTest, TheAutoclickerCountsOnlyCriticalsAndHatches) {
    h.egg().stats().criticalchance = 100;
    EggProgress::of(*h.world).eggclicksleft = 1;
    h.step(60); // one autoclick: critical, and it hatches the egg
    auto t = table();
    EXPECT_EQ(t[0][1], 0);
    EXPECT_EQ(t[10][1], 0);
    EXPECT_EQ(t[25][1], 1);
    EXPECT_EQ(t[15][1], 1);
}

TEST_F(PlayTest, TheBannerSlidesDownRestsAndFades) {
    auto& b = oAchievmentAquired::show(*h.world, 3);
    EXPECT_EQ(b.x, 360);
    EXPECT_EQ(b.y, -192); // minus its displayed height: 64 px at three times
    EXPECT_EQ(b.subimage, 3);
    EXPECT_EQ(b.title, "Reach 10000 Clickpower");
    h.step(192);
    EXPECT_EQ(b.y, 192);
    h.step(20);
    EXPECT_EQ(b.y, 192); // resting
    EXPECT_EQ(b.alpha, 1);
    h.step(239 - 212);
    EXPECT_FALSE(b.fading || b.alpha < 1) << "fades only from the 240th step on";
    h.step();
    EXPECT_TRUE(b.fading);
    h.step(48);
    EXPECT_EQ(h.world->count<oAchievmentAquired>(), 1);
    h.step();
    EXPECT_EQ(h.world->count<oAchievmentAquired>(), 0); // 50 steps of fading
}

TEST_F(PlayTest, APressFadesTheBannerAtOnceAndOnlyOneBadgeGoesUp) {
    auto& a = oAchievmentAquired::show(*h.world, 0);
    oAchievmentAquired::show(*h.world, 10);
    EXPECT_EQ(h.world->count<oTabnotification>(), 1);
    h.step(192);
    h.press(a.x, a.y);
    h.step();
    EXPECT_TRUE(a.fading);
}

TEST_F(PlayTest, AnUpgradeBoughtReachesTheSheetWhenTheEggScreenStartsAgain) {
    const double before = h.egg().stats().maxclickpower;
    upgrade_up(h.store, h.gs(), 0); // Clickpower to level 1: +1
    h.step();
    EXPECT_EQ(h.egg().stats().maxclickpower, before);
    h.world->switchScreen(screens::kUpgrades);
    h.step();
    h.world->switchScreen(screens::kEgg);
    h.step();
    EXPECT_EQ(h.egg().stats().maxclickpower, before + 1);
}

TEST_F(PlayTest, TheDumpCarriesTheStoredTables) {
    h.pressEgg();
    h.step();
    upgrade_up(h.store, h.gs(), 7);
    auto j = clutch::test::Harness::dump(*h.world);
    ASSERT_EQ(j["achievements"].size(), 40u);
    EXPECT_EQ(j["achievements"][10][1], 1);
    ASSERT_EQ(j["upgrades"].size(), static_cast<size_t>(kUpgradeCount));
    EXPECT_EQ(j["upgrades"][7], 1);
}

} // namespace
