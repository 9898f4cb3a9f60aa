// The egg: presses, the autoclicker, hatching and the size of the next egg, growth and
// wobble, hiding off the egg screen; the value popup and the burst.
#include "Harness.h"
#include "egg/oParticle.h"
#include "platform/IniFile.h"
#include "platform/SavedFiles.h"
#include "state/EggProgress.h"
#include "state/SaveFiles.h"
#include "ui/Screens.h"
#include "ui/oClickvalue.h"

#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::emptyScreens;
using clutch::test::Harness;

namespace {

struct EggTest : ::testing::Test {
    Harness h;
    void SetUp() override { h.startOnEggScreen(); }
};

TEST_F(EggTest, TheFirstEggHatchesAfterTenPresses) {
    for (int i = 0; i < 9; ++i) {
        h.pressEgg();
        h.step();
        EXPECT_EQ(EggProgress::of(*h.world).eggclicksleft, 9 - i);
    }
    EXPECT_EQ(EggProgress::of(*h.world).eggclicks, 10);
    h.pressEgg();
    h.step();
    EXPECT_EQ(EggProgress::of(*h.world).eggclicks, 20);
    EXPECT_EQ(EggProgress::of(*h.world).eggclicksleft >= 20, true); // 20, or 200 for a rare egg
    EXPECT_EQ(h.egg().scale(), 0.01);                               // the new egg grows back from nothing
}

TEST_F(EggTest, TheAutoclickerAloneHatchesTheFirstEggIn600Steps) {
    // The egg was made when the egg screen first showed; its timer counts from then.
    Harness fresh;
    fresh.file("persistent.ini", "[player]\nusername=\"Rex\"\npid=\"ID_1\"\n"); // a returning player
    fresh.world->start();
    int steps = 0;
    while (fresh.world->screen() != screens::kEgg) {
        fresh.step();
        ++steps;
    }
    fresh.step(599 - steps + 1);
    EXPECT_EQ(EggProgress::of(*fresh.world).eggclicks, 10);
    EXPECT_EQ(EggProgress::of(*fresh.world).eggclicksleft, 1);
    fresh.step(60);
    EXPECT_EQ(EggProgress::of(*fresh.world).eggclicks, 20);
}

TEST(EggSizes, GrowTenPerHatchThenTwoTenthsOfAPercentPast5000) {
    struct Case {
        double eggclicks;
        double next;
        double left;
    };
    for (Case c : {Case{10, 20, 20}, Case{20, 30, 30}, Case{4990, 5000, 5000}, Case{5000, 5010, 5010},
                   Case{5010, 5020.02, 5021}}) {
        Harness h(7);
        h.file("temporary.ini",
               "[player]\neggclicks=" + formatStoredNumber(c.eggclicks) + "\neggclicksleft=1\n");
        h.startOnEggScreen();
        h.egg().stats().rareeggchance = 0; // no rare egg in this case
        h.pressEgg();
        h.step();
        EXPECT_DOUBLE_EQ(EggProgress::of(*h.world).eggclicks, c.next) << c.eggclicks;
        EXPECT_EQ(EggProgress::of(*h.world).eggclicksleft, c.left) << c.eggclicks;
    }
}

TEST_F(EggTest, ARareEggNeedsTenTimesTheClicksAndLooksRare) {
    EggProgress::of(*h.world).eggclicksleft = 1;
    h.egg().stats().rareeggchance = 101; // every draw from 0 to 100 is below
    h.pressEgg();
    h.step();
    EXPECT_EQ(EggProgress::of(*h.world).eggclicksleft, 200);
    EXPECT_EQ(h.egg().look, oEgg::Look::Rare);
    EXPECT_EQ(h.egg().subimage, 1);
    // The look is not stored: after a restart the egg is normal, with the stored clicks.
    SavedFiles again(h.disk);
    EXPECT_EQ(again.file("temporary.ini").number("player", "eggclicksleft", 0), 200);
}

TEST_F(EggTest, ClickReductionShrinksTheNextEggAndOverkillDoesNotCarryOver) {
    EggProgress::of(*h.world).eggclicksleft = 1;
    h.egg().stats().clickreduction = 25;
    h.egg().stats().rareeggchance = 0;
    h.egg().stats().minclickpower = h.egg().stats().maxclickpower = 50; // the press takes 50 off 1
    h.pressEgg();
    h.step();
    EXPECT_EQ(EggProgress::of(*h.world).eggclicks, 20);
    EXPECT_EQ(EggProgress::of(*h.world).eggclicksleft, 15); // ceil(20 - 25 % of 20)
}

TEST_F(EggTest, AHatchSavesAndRestartsTheAutoclickTimer) {
    EggProgress::of(*h.world).eggclicksleft = 1;
    h.step(30);
    h.pressEgg();
    h.step();
    SavedFiles again(h.disk);
    EXPECT_EQ(again.file("temporary.ini").number("player", "eggclicks", 0), 20);
    EXPECT_EQ(h.egg().timerLeft(oEgg::kAutoclickTimer),
              60); // armed with 60 by the press: it counts from the next step
}

TEST_F(EggTest, APressShowsItsPowerInAPopupAndWobblesTheEgg) {
    h.pressEgg();
    h.step();
    auto popups = h.world->findAll<oClickvalue>();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->text(), "1");
    EXPECT_EQ(popups[0]->layer, h.egg().layer + 1);
    EXPECT_NEAR(popups[0]->x, h.egg().x, 160 + 4);
    EXPECT_EQ(h.egg().shake, 9); // raised to 10 by the press, one step of wobble since
    EXPECT_NE(h.egg().angle, 0);
    h.step(9);
    EXPECT_EQ(h.egg().shake, 0);
    EXPECT_EQ(h.egg().angle, 0);
    EXPECT_EQ(h.egg().scale(), 1);
}

TEST_F(EggTest, ACriticalPressDoublesTheWobbleAndThePopupScale) {
    h.egg().stats().criticalchance = 100; // every draw in [0, 100) is below
    h.pressEgg();
    h.step();
    const auto* popup = h.world->find<oClickvalue>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(h.egg().stats().clickpower, 1); // a multiplier of 100 % does not raise the power
    EXPECT_EQ(popup->xscale, 2);              // made in this step: it starts shrinking with the next
}

TEST_F(EggTest, TheGrowingEggTakesOneHundredStepsAndPressesDoNotSwellIt) {
    EggProgress::of(*h.world).eggclicksleft = 1;
    h.egg().stats().rareeggchance = 0;
    h.pressEgg();
    h.step(); // hatched in this step's input, then grown once
    ASSERT_EQ(h.egg().scale(), 0.01);
    for (int i = 2; i <= 99; ++i) {
        if (i == 50) h.pressEgg();
        h.step();
        EXPECT_LT(h.egg().scale(), 1) << i;
    }
    h.step();
    EXPECT_EQ(h.egg().scale(), 1);
}

TEST_F(EggTest, OffTheEggScreenItHidesButKeepsHatching) {
    h.world->switchScreen(screens::kUpgrades);
    h.step();
    EXPECT_EQ(h.egg().x, -900);
    EXPECT_EQ(h.egg().alpha, 0);
    auto c = h.draw();
    EXPECT_FALSE(c.hasText("10")); // the clicks left are not drawn off-screen
    EggProgress::of(*h.world).eggclicksleft = 1;
    h.step(60);
    EXPECT_EQ(EggProgress::of(*h.world).eggclicks, 20);
    EXPECT_GT(h.world->count<oParticle>(), 0); // the burst plays off-screen
    h.world->switchScreen(screens::kEgg);
    h.step();
    EXPECT_EQ(h.egg().x, 360);
    EXPECT_EQ(h.egg().alpha, 1);
}

TEST_F(EggTest, TheClicksLeftNeverShowBelowZero) {
    EggProgress::of(*h.world).eggclicksleft = -3;
    auto c = h.draw();
    const auto* t = c.findText("0");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->y, h.egg().y + 220);
}

TEST(ValuePopup, LastsAsLongAsItsOpacityAndShrinksByItsSpeed) {
    struct Case {
        double alpha, scale, shrink;
        int opaqueSteps, lifeSteps;
        double lastScale;
    };
    for (Case c : {Case{1, 1, 0.01, 0, 100, 0.01}, Case{1, 2, 0.01, 0, 100, 1.01},
                   Case{1.5, 1, -0.01, 50, 150, 2.49}}) {
        Harness h(1, emptyScreens());
        h.world->start();
        auto& p = h.world->create<oClickvalue>(100, 100, 0);
        p.value = std::string("GOLD x150%");
        p.alpha = c.alpha;
        p.setScale(c.scale);
        p.shrinkspeed = c.shrink;
        int steps = 0, opaque = 0;
        double lastScale = p.xscale;
        while (h.world->find<oClickvalue>() && steps < 1000) {
            lastScale = p.xscale;
            h.step();
            ++steps;
            if (h.world->find<oClickvalue>() && p.alpha >= 1 - kFadeEpsilon) ++opaque;
        }
        EXPECT_EQ(steps, c.lifeSteps) << c.alpha;
        EXPECT_EQ(opaque, c.opaqueSteps) << c.alpha;
        EXPECT_NEAR(lastScale, c.lastScale, 1e-9) << c.alpha;
    }
}

TEST(Burst, OneEightByEightFragmentPerPieceFlyingOutward) {
    Harness h(1, emptyScreens());
    h.world->start();
    Sprite s;
    s.name = "test64x48";
    s.width = 64;
    s.height = 48;
    s.originX = 32;
    s.originY = 24;
    h.pictures.add(s);
    auto& t = h.world->create<oParticle>(300, 300, 4); // any entity with a picture bursts
    t.sprite = &h.pictures.get("test64x48");
    t.lifetime = 1000;
    EXPECT_EQ(deathparticle(t), 48);
    auto parts = h.world->findAll<oParticle>();
    parts.erase(parts.begin()); // the burst entity itself
    ASSERT_EQ(parts.size(), 48u);
    for (const oParticle* p : parts) {
        EXPECT_EQ(p->layer, 14);
        EXPECT_GE(p->lifetime, 20);
        EXPECT_LE(p->lifetime, 40);
    }
    // The top-left piece flies up and to the left.
    EXPECT_EQ(parts[0]->x, 268);
    EXPECT_EQ(parts[0]->y, 276);
    EXPECT_NEAR(parts[0]->direction, 143.13, 3.1);
    h.step(40);
    EXPECT_EQ(h.world->count<oParticle>(), 1);
}

TEST(Burst, TheEggBurstsIntoItsOwnPicture) {
    Harness h;
    h.startOnEggScreen();
    EggProgress::of(*h.world).eggclicksleft = 1;
    h.pressEgg();
    h.step();
    const auto parts = h.world->findAll<oParticle>();
    EXPECT_EQ(parts.size(), 30u * 38u); // 240 x 300 in pieces of 8
    EXPECT_EQ(parts.front()->sprite->name, "sprEgg");
    EXPECT_EQ(parts.back()->pieceH, 4); // the last row is cut to the picture
}

} // namespace
