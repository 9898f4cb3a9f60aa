// What a hatch pays and what a dinosaur grant does: gold and gold criticals, rare eggs, gems,
// the rolls that only log, pools and double and triple hatches, reveal cards and their
// timers, level-up marks and the dinos tab badge, and the stats panel's pages.
#include "Harness.h"
#include "achievements/Achievements.h"
#include "dinos/Grant.h"
#include "dinos/oDinodrop.h"
#include "dinos/oNumberincrease.h"
#include "egg/Reward.h"
#include "egg/StatsPanel.h"
#include "egg/oGemreward.h"
#include "egg/oSchaltflache.h"
#include "state/GameState.h"
#include "ui/Screens.h"
#include "ui/TabBar.h"
#include "ui/oClickvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace clutch;
using clutch::test::Harness;

namespace {

// Chances of 100 (draws in [0, 100) are below) and 101 (whole draws 0-100 are below) make a
// roll always win; -1 makes it always lose.
constexpr double kAlways = 101, kNever = -1;

double dinocountOf(const GameState& gs) {
    double n = 0;
    for (double c : gs.dinolist) n += c;
    return n;
}

struct HatchTest : ::testing::Test {
    Harness h;
    void SetUp() override { h.startOnEggScreen(); }
    StatSheet& stats() { return h.egg().stats(); }
    void quiet() { // nothing but gold unless a case asks for it
        stats().goldcritchance = kNever;
        stats().dinochance = kNever;
        stats().gemchance = kNever;
    }
    std::vector<std::string> popupTexts() {
        std::vector<std::string> out;
        for (auto* p : h.world->findAll<oClickvalue>()) out.push_back(p->text());
        return out;
    }
};

TEST_F(HatchTest, ANormalEggPaysItsSizeInGoldOrMoreOnAGoldCritical) {
    struct Case {
        double eggclicks;
        bool critical;
        double gold;
    };
    for (Case c : {Case{10, false, 10}, Case{10, true, 15}, Case{15, true, 22.5}}) {
        Harness fresh;
        fresh.startOnEggScreen();
        StatSheet& s = fresh.egg().stats();
        s.goldcritchance = c.critical ? kAlways : kNever;
        s.dinochance = s.gemchance = kNever;
        fresh.gs().eggclicks = c.eggclicks;
        const double before = fresh.gs().gold;
        eggreward(fresh.egg());
        EXPECT_DOUBLE_EQ(fresh.gs().gold - before, c.gold) << c.eggclicks;
        EXPECT_EQ(load_achievements(fresh.store)[30][1], c.gold);
        bool popup = false;
        for (auto* p : fresh.world->findAll<oClickvalue>()) {
            if (p->text() != "GOLD x150%") continue;
            popup = true;
            EXPECT_EQ(p->x, 360);
            EXPECT_EQ(p->y, 640 - 300);
            EXPECT_EQ(p->color, (Color{0, 128, 0, 255}));
            EXPECT_EQ(p->angle, -15);
            EXPECT_EQ(p->alpha, 1.5);
            EXPECT_EQ(p->speed, 0);
            EXPECT_EQ(p->shrinkspeed, -0.01);
        }
        EXPECT_EQ(popup, c.critical);
    }
}

TEST_F(HatchTest, GemsComeOneOrTwoAtATimeWithANewSheetInAPopupAtTheEgg) {
    quiet();
    stats().gemchance = 100;
    std::map<double, int> seen;
    for (int i = 0; i < 200; ++i) {
        const double before = h.gs().gems;
        eggreward(h.egg());
        ++seen[h.gs().gems - before];
    }
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_GT(seen[1], 50);
    EXPECT_GT(seen[2], 50);
    const oGemreward* g = h.world->find<oGemreward>();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, h.egg().x);
    EXPECT_EQ(g->layer, h.egg().layer + 2);
}

TEST_F(HatchTest, TheRollsThatOnlyLogAndTheDinosaurRoll) {
    quiet();
    stats().fossilchance = 100;
    stats().mysticchance = 100;
    eggreward(h.egg());
    EXPECT_TRUE(h.log.contains("Fossil found"));
    EXPECT_TRUE(h.log.contains("Mystic found"));
    EXPECT_EQ(dinocountOf(h.gs()), 0);
    stats().dinochance = 100;
    eggreward(h.egg());
    EXPECT_TRUE(h.log.contains("Dino found"));
    EXPECT_EQ(dinocountOf(h.gs()), 1);
    EXPECT_EQ(stats().dinochance, 10); // the grant refreshed the sheet at once
}

TEST_F(HatchTest, GrantsOffTheEggScreenDoEverythingButTheCards) {
    h.world->switchScreen(screens::kUpgrades);
    h.step();
    stats().doublehatchchance = 100;
    stats().triplehatchchance = kNever;
    dinoreward(h.egg());
    EXPECT_EQ(h.world->count<oDinodrop>(), 0);
    EXPECT_EQ(dinocountOf(h.gs()), 2);
    EXPECT_TRUE(h.world->find<oTabDinos>()->noti); // 0 to 2 copies is a level-up
    EXPECT_EQ(newdinolist(*h.world).size(), 2u);   // one mark per copy
    EXPECT_EQ(load_achievements(h.store)[5][1], 2);
    EXPECT_EQ(load_achievements(h.store)[20][1], 1);
    EXPECT_EQ(h.egg().stats().dinos, 2);                               // the sheet was refreshed
    EXPECT_EQ(popupTexts(), std::vector<std::string>{"DOUBLE HATCH"}); // it shows on the screen in view
}

TEST_F(HatchTest, DoubleThenTripleMakesSixCopiesAndOneRedPopup) {
    stats().doublehatchchance = 100;
    stats().triplehatchchance = kAlways;
    dinoreward(h.egg());
    EXPECT_EQ(dinocountOf(h.gs()), 6);
    EXPECT_EQ(popupTexts(), std::vector<std::string>{"TRIPLE HATCH"});
    EXPECT_EQ(h.world->find<oClickvalue>()->color, (Color{255, 0, 0, 255}));
    EXPECT_EQ(h.world->find<oClickvalue>()->angle, 30);
    EXPECT_EQ(h.world->find<oClickvalue>()->y, 640 - 200);
    EXPECT_TRUE(h.log.contains("MULTIHATCH: 6"));
    ASSERT_EQ(h.world->count<oDinodrop>(), 3); // the most that wait; the last tells the rest
    EXPECT_EQ(h.world->findAll<oDinodrop>().back()->moreText(), "+3 more");
    EXPECT_EQ(load_achievements(h.store)[20][1], 1);
}

TEST_F(HatchTest, ATripleAloneShowsARedPopupOfItsOwn) {
    stats().doublehatchchance = kNever;
    stats().triplehatchchance = kAlways;
    dinoreward(h.egg());
    EXPECT_EQ(dinocountOf(h.gs()), 3);
    EXPECT_EQ(popupTexts(), std::vector<std::string>{"TRIPLE HATCH"});
    EXPECT_EQ(load_achievements(h.store)[20][1], 0);
}

TEST_F(HatchTest, TheCardsOfADoubleHatchShowOneAfterAnother) {
    stats().doublehatchchance = 100;
    stats().triplehatchchance = kNever;
    dinoreward(h.egg());
    auto cards = h.world->findAll<oDinodrop>();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0]->timerLeft(oDinodrop::kCloseTimer), 180);
    EXPECT_EQ(cards[1]->timerLeft(oDinodrop::kCloseTimer), 240);
    EXPECT_EQ(cards[0]->layer, h.egg().layer + 100);
    EXPECT_EQ(cards[1]->layer, h.egg().layer + 99); // the later card lies behind
    h.step();
    EXPECT_EQ(cards[0]->headline, "DINO FOUND"); // two copies after the grant
    EXPECT_EQ(cards[0]->gain, 2);
    EXPECT_EQ(cards[0]->shownCount, 0);
    h.step(200);
    EXPECT_EQ(h.world->count<oDinodrop>(), 1); // the first closed at 180 and faded in 20
    h.step(60);
    EXPECT_EQ(h.world->count<oDinodrop>(), 0);
}

// Grants far faster than the cards close: at most three wait, the last tells the rest as
// "+N more", and every copy is still counted, stored and marked; once the cards have closed,
// the next grant shows on a card of its own again.
TEST_F(HatchTest, AFloodOfGrantsKeepsThreeRecentCardsInFrontOfTheEgg) {
    constexpr int kGrants = 40; // two copies each, one a step
    for (int i = 0; i < kGrants; ++i) {
        stats().doublehatchchance = 100; // each grant refreshes the sheet
        stats().triplehatchchance = kNever;
        dinoreward(h.egg());
        h.step();
    }
    const auto cards = h.world->findAll<oDinodrop>();
    ASSERT_EQ(cards.size(), 3u);
    for (const oDinodrop* c : cards) EXPECT_GT(c->layer, h.egg().layer);
    EXPECT_EQ(cards[0]->more + cards[1]->more + cards[2]->more, 2 * kGrants - 3);
    EXPECT_EQ(cards[0]->more, 0);
    EXPECT_EQ(cards[1]->more, 0);
    EXPECT_TRUE(h.draw().hasText(cards[2]->moreText()));
    EXPECT_EQ(cards[2]->moreText(), "+" + std::to_string(2 * kGrants - 3) + " more");
    EXPECT_EQ(dinocountOf(h.gs()), 2 * kGrants);
    EXPECT_EQ(load_achievements(h.store)[5][1], 2 * kGrants);
    EXPECT_EQ(load_achievements(h.store)[20][1], kGrants);

    h.step(3 * 60 + 180 + 20); // every card has closed and faded out
    EXPECT_EQ(h.world->count<oDinodrop>(), 0);
    stats().doublehatchchance = kNever;
    stats().triplehatchchance = kNever;
    dinoreward(h.egg());
    ASSERT_EQ(h.world->count<oDinodrop>(), 1);
    EXPECT_EQ(h.world->find<oDinodrop>()->more, 0);
}

TEST_F(HatchTest, AFirstLystrosaurusCountsUpAndRunsItsBarThroughALevel) {
    h.gs().dinolist[0] = 1; // as a grant of one copy leaves it
    oDinodrop& card = oDinodrop::reveal(h.egg(), 0, 1);
    h.step();
    EXPECT_EQ(card.headline, "NEW DINO");
    EXPECT_EQ(card.title, "Lystrosaurus Lv0");
    EXPECT_EQ(card.valuetext, "+0%");
    EXPECT_EQ(card.points, 0);
    EXPECT_EQ(card.barPercent, 1);
    EXPECT_TRUE(h.draw().hasText("x0"));
    h.step(59);
    EXPECT_EQ(card.shownCount, 1);
    EXPECT_EQ(card.points, 100);
    EXPECT_EQ(card.targetPercent, 0);
    EXPECT_EQ(h.world->count<oNumberincrease>(), 1);
    EXPECT_EQ(card.barPercent, 2); // it starts running at once
    const auto texts = h.draw().texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "x1"), 1); // the pop's; the card's waits
    h.step(98);
    EXPECT_EQ(card.barPercent, 100);
    EXPECT_EQ(card.title, "Lystrosaurus Lv0");
    h.step();
    EXPECT_EQ(card.title, "Lystrosaurus Lv1");
    EXPECT_EQ(card.valuetext, "+10%");
    EXPECT_EQ(card.barPercent, 1);
    EXPECT_EQ(h.world->count<oNumberincrease>(), 0); // gone 60 steps after it came
    h.step(20);
    EXPECT_FALSE(card.closing);
    h.step();
    EXPECT_TRUE(card.closing); // 180 steps after it came
    h.step(18);
    EXPECT_EQ(h.world->count<oDinodrop>(), 1);
    h.step();
    EXPECT_EQ(h.world->count<oDinodrop>(), 0);
}

TEST_F(HatchTest, WhenTheBarHasNothingToRunTheCardStillShowsTheNewCount) {
    h.gs().dinolist[0] = 8; // 2 copies grew by 6: 50 % before and after
    oDinodrop& card = oDinodrop::reveal(h.egg(), 0, 6);
    h.step();
    EXPECT_EQ(card.title, "Lystrosaurus Lv1");
    h.step(59);
    EXPECT_EQ(card.title, "Lystrosaurus Lv3");
    EXPECT_EQ(card.valuetext, "+30%");
}

TEST_F(HatchTest, APressClosesTheCard) {
    h.gs().dinolist[0] = 1;
    oDinodrop& card = oDinodrop::reveal(h.egg(), 0, 1);
    h.step(10);
    h.press(card.x, card.y);
    h.step();
    EXPECT_TRUE(card.closing);
}

TEST_F(HatchTest, AGrantWithoutALevelUpMarksNothingAndABadgeIsNeverDoubled) {
    stats().doublehatchchance = kNever;
    stats().triplehatchchance = kNever;
    h.gs().dinolist.assign(31, 1); // every level 1: one more copy of anything stays level 1
    dinoreward(h.egg());
    EXPECT_TRUE(newdinolist(*h.world).empty());
    EXPECT_EQ(h.world->count<oTabnotification>(), 0);
    h.gs().dinolist.assign(31, 2); // every species one copy short of level 2
    dinoreward(h.egg());
    dinoreward(h.egg());
    EXPECT_EQ(h.world->count<oTabnotification>(), 1);
}

TEST(HatchOdds, PoolsAndDoublingFollowTheirOddsOverManyDraws) {
    Harness h(2024);
    h.startOnEggScreen();
    h.world->switchScreen(screens::kUpgrades); // no cards: many grants
    h.step();
    StatSheet& s = h.egg().stats();
    s.triplehatchchance = 0;
    constexpr int kDraws = 20000;
    std::map<int, int> byRarity, boostedByRarity;
    int doubled = 0;
    auto rarityOf = [](int species) { return species >= 29 ? 4 : species >= 23 ? 3 : species >= 15 ? 2 : 1; };
    for (int i = 0; i < kDraws; ++i) {
        for (int boosted = 0; boosted < 2; ++boosted) {
            const auto before = h.gs().dinolist;
            dinoreward(h.egg(), boosted);
            for (int sp = 0; sp < 31; ++sp) {
                const double added = h.gs().dinolist[sp] - before[sp];
                if (added == 0) continue;
                (boosted ? boostedByRarity : byRarity)[rarityOf(sp)]++;
                if (!boosted && added == 2) ++doubled;
            }
        }
        if (i % 500 == 0) h.step(); // let popups and marks go now and then
    }
    // Within five standard deviations of the expected count.
    auto near = [&](int count, double p) {
        const double mean = kDraws * p, sd = std::sqrt(kDraws * p * (1 - p));
        EXPECT_NEAR(count, mean, 5 * sd) << "p = " << p;
    };
    near(byRarity[4], 2.0 / 101);
    near(byRarity[3], 5.0 / 101);
    near(byRarity[2], 34.0 / 101);
    near(byRarity[1], 60.0 / 101);
    near(boostedByRarity[4], 21.0 / 101);
    near(boostedByRarity[3], 80.0 / 101);
    EXPECT_EQ(boostedByRarity[1] + boostedByRarity[2], 0);
    near(doubled, 1.0 / 101); // a draw of 0 doubles even at chance 0
}

TEST(HatchOdds, ARareEggPaysZeroToFiveTimesTenItsSizeAndAlwaysADinosaur) {
    Harness h(77);
    h.startOnEggScreen();
    h.world->switchScreen(screens::kUpgrades);
    h.step();
    oEgg& egg = h.egg();
    egg.look = oEgg::Look::Rare;
    egg.stats().goldcritchance = kAlways; // never applies to a rare egg
    egg.stats().gemchance = kNever;
    h.gs().eggclicks = 20;
    constexpr int kEggs = 6000;
    std::map<double, int> gains;
    for (int i = 0; i < kEggs; ++i) {
        const double gold = h.gs().gold, dinos = dinocountOf(h.gs());
        eggreward(egg);
        ++gains[h.gs().gold - gold];
        ASSERT_GE(dinocountOf(h.gs()), dinos + 1);
        if (i % 500 == 0) h.step();
    }
    ASSERT_EQ(gains.size(), 6u);
    for (double g : {0, 200, 400, 600, 800, 1000}) {
        const double mean = kEggs / 6.0, sd = std::sqrt(kEggs * (1 / 6.0) * (5 / 6.0));
        EXPECT_NEAR(gains[g], mean, 5 * sd) << g;
    }
}

TEST(StatsPanel, AnEmptySaveShowsTheNewGameStatsOnThreePages) {
    const StatSheet s;
    auto values = [&](int page) {
        std::vector<std::string> out;
        for (const auto& l : statsPage(s, page)) out.push_back(l.value);
        return out;
    };
    EXPECT_EQ(values(1), (std::vector<std::string>{"1-1", "1-1", "0%", "100%", "0", "----%", "100%", "5%",
                                                   "150%", "-0%"}));
    EXPECT_EQ(values(2), (std::vector<std::string>{"1 g/min", "120 min", "2 g/sec"}));
    EXPECT_EQ(values(3),
              (std::vector<std::string>{"0%", "0%", "0%", "0%", "100%", "-----%", "1%", "10%", "0%", "0%"}));
    EXPECT_TRUE(values(4).empty());
    EXPECT_TRUE(values(5).empty());
    EXPECT_EQ(statsPage(s, 1)[0].label, "Clickpower: ");
    EXPECT_EQ(statsPage(s, 1)[4].label, "Dinos:");
    EXPECT_EQ(statsPage(s, 3)[4].label, "Points:");
    StatSheet odd;
    odd.piggybank = 2.6;
    odd.criticalchance = 0.25;
    EXPECT_EQ(statsPage(odd, 2)[2].value, "3 g/sec");
    EXPECT_EQ(statsPage(odd, 1)[2].value, "0.25%");
}

TEST_F(HatchTest, PageButtonsChooseThePageAndTheMarkFollowsThePageOnShow) {
    auto buttons = h.world->findAll<oSchaltflache>();
    ASSERT_EQ(buttons.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(buttons[i]->number, i + 1);
        EXPECT_EQ(buttons[i]->x, 104 + 128 * i);
    }
    EXPECT_TRUE(buttons[0]->marked);
    EXPECT_TRUE(h.draw().hasText("1-1"));
    h.press(buttons[3]->x, buttons[3]->y);
    h.step();
    EXPECT_EQ(h.egg().tindex, 4);
    EXPECT_FALSE(h.draw().hasText("1-1"));
    EXPECT_FALSE(h.draw().hasText("Clickpower: "));
    int marked = 0;
    for (auto* b : buttons) marked += b->marked;
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(buttons[3]->marked);
    h.world->switchScreen(screens::kAchievements);
    h.step();
    EXPECT_FALSE(h.draw().hasText("Clickpower: ")); // nothing of the panel off the egg screen
    h.world->switchScreen(screens::kEgg);
    h.step();
    for (auto* b : h.world->findAll<oSchaltflache>()) EXPECT_EQ(b->marked, b->number == 4);
}

} // namespace
