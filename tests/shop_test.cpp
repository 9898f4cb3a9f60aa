// The upgrade shop: the two lists and their cards, what a card shows, the buying rules, the
// buttons between the lists, and that what is bought is kept.
#include "Harness.h"
#include "platform/IniFile.h"
#include "platform/ListSerializer.h"
#include "platform/SavedFiles.h"
#include "state/GameState.h"
#include "state/PlayerSettings.h"
#include "state/SaveFiles.h"
#include "stats/Formulas.h"
#include "stats/Upgrades.h"
#include "stats/UpgradesButton.h"
#include "stats/oUpgrade.h"
#include "stats/oUpgradesMain.h"
#include "stats/oUpgradesMainPersistent.h"
#include "ui/Palette.h"
#include "ui/PricePopup.h"
#include "ui/Screens.h"
#include "ui/TabBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>

using namespace clutch;
using clutch::test::Harness;

namespace {

constexpr double kUpgradesTabX = 144 + 70, kTabY = 1216;
constexpr double kBuyX = 600; // well inside the part of a card that buys
constexpr double kCardHeight = 148;
constexpr double kPressBelow = 40; // from a card's top: on its price

// A player with the given {upgrade, level} pairs stored, on the egg screen.
struct ShopTest : ::testing::Test {
    std::unique_ptr<Harness> game = std::make_unique<Harness>();
    Harness* h = game.get();

    // A new game on an empty disk, for a case of its own.
    void fresh() {
        game = std::make_unique<Harness>();
        h = game.get();
    }

    // With no levels given, a new player who has never bought anything.
    void start(std::initializer_list<std::pair<int, double>> levels = {}) {
        if (levels.size() > 0) {
            std::vector<double> list(kUpgradeCount, 0.0);
            for (auto [index, level] : levels) list[static_cast<size_t>(index)] = level;
            h->file(keys::kPersistent,
                    "[player]\nusername=\"Rex\"\npid=\"ID_1\"\nupgrades=" + encodeList(list) + "\n");
        }
        h->startOnEggScreen();
    }

    // Opens the list that sells the upgrade and lets its cards compute.
    void openListOf(int upgrade) {
        h->press(kUpgradesTabX, kTabY);
        h->step();
        if (upgradeCard(upgrade)->currency == Currency::Gems) {
            tapButton("PREMIUM");
            h->step();
        }
        h->step();
    }

    void tapButton(std::string_view label) {
        for (UpgradesButton* b : h->world->findAll<UpgradesButton>())
            if (b->label == label) h->press(b->x, b->y);
    }

    oUpgrade& card(int upgrade) {
        for (oUpgrade* c : h->world->findAll<oUpgrade>())
            if (c->upgrade == upgrade) return *c;
        ADD_FAILURE() << "no card for upgrade " << upgrade;
        return *h->world->findAll<oUpgrade>().front();
    }

    CardListController& list() {
        if (auto* l = h->world->find<oUpgradesMain>()) return *l;
        return *h->world->find<oUpgradesMainPersistent>();
    }

    // Scrolls the list to the offset; after two steps the cards stand there and their
    // opacity belongs to where they stand.
    void scrollTo(double drag) {
        list().drag = drag;
        h->step(2);
    }
    void bringToTop(const oUpgrade& c) { scrollTo(ListCard::kFirstY - c.startY); }

    void buy(const oUpgrade& c, double x = kBuyX) {
        h->press(x, c.y + kPressBelow);
        h->step();
    }

    // The draw calls that land on the card.
    std::vector<DrawCall> drawnOn(const oUpgrade& c) {
        std::vector<DrawCall> out;
        for (const DrawCall& d : h->draw().calls)
            if (d.y >= c.y && d.y < c.y + kCardHeight) out.push_back(d);
        return out;
    }
};

const DrawCall* find(const std::vector<DrawCall>& calls, std::string_view what) {
    for (const DrawCall& d : calls)
        if (d.what == what) return &d;
    return nullptr;
}

TEST_F(ShopTest, ANewGameListsEveryCardInOrderAndOnlyDoubleDinoHatchIsOutOfReach) {
    start();
    struct Row {
        int upgrade;
        const char* title;
        double price;
    };
    const Row standard[] = {{0, "Clickpower Lv0", 10},
                            {1, "Autoclicker Power Lv0", 15},
                            {12, "Dino Droprate Lv0", 10},
                            {7, "Critical Chance Lv0", 10},
                            {8, "Critical Ammount Lv0", 10},
                            {9, "Reduce Clicks Lv0", 10},
                            {5, "Gold Dropammount Lv0", 15},
                            {3, "Double Dino Hatch Lv0", 150},
                            {19, "Piggybank Lv0", 10},
                            {20, "Offline Income Lv0", 10},
                            {21, "Offline Income Duration Lv0", 15}};
    const Row premium[] = {{2, "Autoclicker Interval Lv0", 50},
                           {4, "Triple Dino Hatch Lv0", 25},
                           {6, "Gem Dropchance Lv0", 100}};
    struct List {
        int firstUpgrade;
        std::span<const Row> rows;
    };
    for (List l : {List{0, standard}, List{2, premium}}) {
        openListOf(l.firstUpgrade);
        std::vector<oUpgrade*> cards = h->world->findAll<oUpgrade>();
        ASSERT_EQ(cards.size(), l.rows.size());
        std::sort(cards.begin(), cards.end(), [](auto* a, auto* b) { return a->y < b->y; });
        for (size_t k = 0; k < cards.size(); ++k) {
            const Row& r = l.rows[k];
            EXPECT_EQ(cards[k]->upgrade, r.upgrade) << k;
            EXPECT_EQ(cards[k]->x, 0);
            EXPECT_EQ(cards[k]->y, 100 + 156 * static_cast<double>(k));
            EXPECT_EQ(cards[k]->title, r.title);
            EXPECT_EQ(cards[k]->price, r.price) << r.title;
            EXPECT_EQ(cards[k]->affordable(), r.upgrade != 3) << r.title;
        }
    }
}

TEST_F(ShopTest, AffordableCardsWearTheBrighterFrame) {
    start();
    openListOf(3);
    for (auto [upgrade, frame] :
         {std::pair{0, oUpgrade::kAffordablePicture}, {3, oUpgrade::kUnaffordablePicture}}) {
        oUpgrade& c = card(upgrade);
        bringToTop(c);
        const auto calls = drawnOn(c);
        std::vector<int> frames;
        for (const DrawCall& d : calls)
            if (d.what == "spr_upgradecard") frames.push_back(d.sub);
        EXPECT_EQ(frames, (std::vector<int>{oUpgrade::kFacePicture, frame})) << upgrade;
        EXPECT_TRUE(find(calls, "sprUpgrades")) << upgrade;
    }
    h->gs().gold = 150; // the look follows the gold at once
    h->step();
    int overlay = -1;
    for (const DrawCall& d : drawnOn(card(3)))
        if (d.what == "spr_upgradecard") overlay = d.sub;
    EXPECT_EQ(overlay, oUpgrade::kAffordablePicture);
}

TEST_F(ShopTest, CardsShowTheirLevelValueAndRoundedUpPrice) {
    struct Case {
        int upgrade;
        double level;
        const char* title;
        double price;
        const char* priceText;
        const char* valueText;
    };
    const Case cases[] = {
        {0, 0, "Clickpower Lv0", 10, "10", "0CP -> 1CP"},
        {0, 1, "Clickpower Lv1", 13, "13", "1CP -> 2CP"}, // 12.7
        {0, 10, "Clickpower Lv10", 110, "110", "15CP -> 17CP"},
        {7, 1, "Critical Chance Lv1", 14, "14", "0.25% -> 0.5%"}, // 13.5
        {3, 1, "Double Dino Hatch Lv1", 195, "195", "0.2% -> 0.4%"},
        {8, 2, "Critical Ammount Lv2", 17, "17", "+10% -> +15%"},
        {19, 0, "Piggybank Lv0", 10, "10", "1g/sec -> 1.15g/sec"},
        {6, 4, "Gem Dropchance Lv4", 1600, "1.60K", "1% -> 1.25%"},
        {6, 10, "Gem Dropchance Lv10", 102400, "-----", "2.5%"},
        {2, 0, "Autoclicker Interval Lv0", 50, "50", "-0sec -> -0.1sec"},
        {2, 1, "Autoclicker Interval Lv1", 100, "100", "-0.1sec -> -0.2sec"},
        {2, 2, "Autoclicker Interval Lv2", 200, "200", "-0.2sec -> -0.3sec"},
        {2, 3, "Autoclicker Interval Lv3", 400, "400", "-0.3sec -> -0.4sec"},
        {2, 4, "Autoclicker Interval Lv4", 800, "800", "-0.4sec -> -0.5sec"},
        {2, 5, "Autoclicker Interval Lv5", 1600, "-----", "-0.5sec"},
        {7, 100, "Critical Chance Lv100", 10 * std::pow(1.35, 100), "-----", "25% -> 25.25%"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        fresh();
        start({{k.upgrade, k.level}});
        openListOf(k.upgrade);
        oUpgrade& c = card(k.upgrade);
        EXPECT_EQ(c.title, k.title);
        EXPECT_EQ(c.price, std::ceil(k.price));
        EXPECT_EQ(c.priceText, k.priceText);
        EXPECT_EQ(c.valueText, k.valueText);

        bringToTop(c);
        const auto calls = drawnOn(c);
        for (const char* text : {k.title, k.priceText, k.valueText}) EXPECT_TRUE(find(calls, text)) << text;
        const bool atMax = std::string_view(k.priceText) == "-----";
        const DrawCall* label = find(calls, atMax ? "MAX" : "ENHANCE");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->color, atMax ? palette::kGreyText : palette::kGreenText);
        EXPECT_EQ(find(calls, "-----") ? find(calls, "-----")->color : palette::kGreyText,
                  palette::kGreyText);
        const bool gems = upgradeCard(k.upgrade)->currency == Currency::Gems;
        EXPECT_EQ(find(calls, "spr_gem") != nullptr, gems && !atMax);
        EXPECT_EQ(find(calls, "spr_coin") != nullptr, !gems && !atMax);
    }
}

TEST_F(ShopTest, EveryTextIsAtLeast20PxAndKeepsToItsPartOfTheCard) {
    // The card's picture spans x 10 to 710: texts on the left, the price panel on the right.
    constexpr double kTextsLeft = 10 + 14 + 104, kPanelLeft = 10 + 488, kPanelRight = kPanelLeft + 198;
    // Long titles, and the long values and prices of a late game.
    start({{21, 100}, {19, 100}, {20, 100}, {5, 100}, {3, 99}, {8, 100}, {1, 100}});
    h->gs().gold = 1e15;
    openListOf(0);
    RecordingCanvas measure;
    for (oUpgrade* c : h->world->findAll<oUpgrade>()) {
        bringToTop(*c);
        for (const DrawCall& d : drawnOn(*c)) {
            if (d.kind != DrawCall::Kind::Text) continue;
            SCOPED_TRACE(d.what);
            EXPECT_GE(d.text.font.size * d.text.scale, 20);
            if (d.text.wrapWidth > 0) continue; // it wraps within its column
            const double w = measure.measure(d.what, d.text).width;
            const double from = d.text.halign == HAlign::Center ? d.x - w / 2 : d.x;
            const bool onPanel = d.x >= kPanelLeft;
            EXPECT_GE(from, onPanel ? kPanelLeft : kTextsLeft);
            EXPECT_LE(from + w, onPanel ? kPanelRight : kPanelLeft);
        }
    }
}

TEST_F(ShopTest, OnlyATapOnTheRightEndBuysAndItBuysWhenLifted) {
    start();
    openListOf(0);
    struct Case {
        double x;
        bool buys;
    };
    double level = 0;
    for (Case k : {Case{300, false}, Case{509, false}, Case{510, true}, Case{700, true}}) {
        h->gs().gold = 1e6;
        buy(card(0), k.x);
        if (k.buys) ++level;
        EXPECT_EQ(load_upgrade(h->store, upgrades::kMaxClickPower), level) << k.x;
    }

    // A touch going down on the price buys nothing until it is lifted there; one that goes down
    // on the left and is lifted on the price is a drag and buys nothing.
    const double y = card(0).y + kPressBelow;
    h->world->input({InputEvent::Kind::Down, 0, kBuyX, y, {}});
    h->step();
    EXPECT_EQ(load_upgrade(h->store, upgrades::kMaxClickPower), level);
    h->world->input({InputEvent::Kind::Up, 0, kBuyX, y, {}});
    h->step();
    EXPECT_EQ(load_upgrade(h->store, upgrades::kMaxClickPower), level + 1);
    h->world->input({InputEvent::Kind::Down, 0, 300, y, {}});
    h->world->input({InputEvent::Kind::Up, 0, kBuyX, y, {}});
    h->step();
    EXPECT_EQ(load_upgrade(h->store, upgrades::kMaxClickPower), level + 1);
}

TEST_F(ShopTest, TheExactPriceBuysAndLeavesNothingOfThatCurrency) {
    struct Case {
        int upgrade;
        double gold, gems;
        double goldAfter, gemsAfter;
    };
    for (Case k : {Case{0, 10, 7, 0, 7}, Case{4, 7, 25, 7, 0}}) {
        fresh();
        start();
        openListOf(k.upgrade);
        h->gs().gold = k.gold;
        h->gs().gems = k.gems;
        buy(card(k.upgrade));
        EXPECT_EQ(h->gs().gold, k.goldAfter) << k.upgrade;
        EXPECT_EQ(h->gs().gems, k.gemsAfter) << k.upgrade;
        EXPECT_EQ(load_upgrade(h->store, k.upgrade), 1) << k.upgrade;
        buy(card(k.upgrade)); // nothing left for the next level
        EXPECT_EQ(load_upgrade(h->store, k.upgrade), 1) << k.upgrade;
    }
}

TEST_F(ShopTest, NothingBuysPastTheMaximum) {
    for (auto [upgrade, level] : {std::pair{2, 5.0}, {7, 100.0}, {4, 10.0}}) {
        fresh();
        start({{upgrade, level}});
        openListOf(upgrade);
        h->gs().gold = h->gs().gems = 1e300;
        oUpgrade& c = card(upgrade);
        bringToTop(c);
        EXPECT_FALSE(c.affordable());
        buy(c);
        EXPECT_EQ(load_upgrade(h->store, upgrade), level) << upgrade;
        EXPECT_EQ(h->gs().gold, 1e300);
        EXPECT_EQ(h->gs().gems, 1e300);
    }
}

TEST_F(ShopTest, APressIsJudgedOnTheStoredLevelEvenBeforeTheCardHasComputed) {
    start();
    // The list opens at the end of a step; a press in the very next step reaches the cards
    // before their first step. With 5 gold nothing is affordable.
    h->gs().gold = 5;
    h->press(kUpgradesTabX, kTabY);
    h->step();
    h->press(kBuyX, ListCard::startFor(0) + kPressBelow);
    h->step();
    EXPECT_EQ(load_upgrade(h->store, upgrades::kMaxClickPower), 0);
    EXPECT_EQ(h->gs().gold, 5);

    // Two presses in one step: the second pays the next level's price (17), which the 13
    // left over cannot, however much the first one cost.
    h->gs().gold = 20;
    buy(card(0));
    EXPECT_EQ(load_upgrade(h->store, upgrades::kMaxClickPower), 1);
    h->gs().gold = 13 + 13;
    h->press(kBuyX, card(0).y + kPressBelow);
    h->press(kBuyX, card(0).y + kPressBelow);
    h->step();
    EXPECT_EQ(load_upgrade(h->store, upgrades::kMaxClickPower), 2);
    EXPECT_EQ(h->gs().gold, 13);
}

TEST_F(ShopTest, ACardFadedOutEntirelyDoesNotBuyButAFaintOneDoes) {
    start();
    openListOf(0);
    // Card 7 (Double Dino Hatch) starts at 1192; scrolled to 1075 it is gone, a little
    // higher it shows faintly.
    struct Case {
        double y;
        double alpha;
        bool buys;
    };
    double level = 0;
    for (Case k : {Case{1075, 0, false}, Case{1074.25, 0.01, true}, Case{1100, -1.0 / 3, false}}) {
        oUpgrade& c = card(3);
        scrollTo(k.y - c.startY);
        ASSERT_EQ(c.y, k.y);
        ASSERT_NEAR(c.alpha, k.alpha, 1e-9);
        h->gs().gold = 1e6;
        buy(c);
        if (k.buys) ++level;
        EXPECT_EQ(load_upgrade(h->store, upgrades::kDoubleHatchChance), level) << k.y;
    }
}

TEST_F(ShopTest, APurchaseShowsAtOnceAndReachesTheEggWhenTheEggScreenStartsAgain) {
    start();
    const double before = h->egg().stats().maxclickpower;
    openListOf(0);
    buy(card(0));
    auto c = h->draw();
    EXPECT_TRUE(c.hasText("Clickpower Lv1"));
    EXPECT_TRUE(c.hasText("90")); // the currency bar
    EXPECT_EQ(card(0).priceText, "13");
    EXPECT_EQ(h->egg().stats().maxclickpower, before);
    h->step(30);
    EXPECT_EQ(h->egg().stats().maxclickpower, before);

    h->press(70, kTabY); // the egg tab
    h->step();
    EXPECT_EQ(h->world->screen(), screens::kEgg);
    EXPECT_GT(h->egg().stats().maxclickpower, before);
    EXPECT_EQ(h->egg().stats().maxclickpower, computeStatSheet(h->store, h->gs()).maxclickpower);
}

TEST_F(ShopTest, LevelsAndTheirPriceOutliveARestart) {
    start();
    openListOf(0);
    buy(card(0));
    buy(card(0));
    const double gold = h->gs().gold;
    EXPECT_EQ(gold, 100 - 10 - 13);

    Harness again;
    again.disk.files = h->disk.files; // quit and start again: only the disk remains
    again.startOnEggScreen();
    EXPECT_EQ(again.gs().gold, gold);
    again.press(kUpgradesTabX, kTabY);
    again.step(2);
    EXPECT_TRUE(again.draw().hasText("Clickpower Lv2"));
}

TEST_F(ShopTest, AShortStoredLevelListIsWrittenBackWholeAfterAPurchase) {
    h->file(keys::kPersistent, "[player]\nusername=\"Rex\"\npid=\"ID_1\"\nupgrades=[1,2,3,4,5]\n");
    h->startOnEggScreen();
    openListOf(0);
    EXPECT_EQ(card(0).title, "Clickpower Lv1");
    EXPECT_EQ(card(9).title, "Reduce Clicks Lv0");
    buy(card(0));
    SavedFiles fromDisk(h->disk);
    std::vector<double> expected(kUpgradeCount, 0.0);
    for (int i = 0; i < 5; ++i) expected[static_cast<size_t>(i)] = i + 1;
    expected[0] = 2;
    EXPECT_EQ(decodeList(*fromDisk.file(keys::kPersistent).raw(keys::kPlayer, keys::kUpgrades)), expected);
}

TEST_F(ShopTest, TheListFollowsADragAnywhereWithoutBuying) {
    start();
    openListOf(0);
    auto drag = [&](double x, double fromY, double dy) {
        h->world->input({InputEvent::Kind::Down, 0, x, fromY, {}});
        h->world->input({InputEvent::Kind::Move, 0, x, fromY - 20, {}}); // starts the drag
        h->world->input({InputEvent::Kind::Move, 0, x, fromY - 20 + dy, {}});
        h->world->input({InputEvent::Kind::Up, 0, x, fromY - 20 + dy, {}});
        h->step();
    };
    drag(300, 900, -400); // on the cards' texts
    EXPECT_EQ(list().drag, -400);
    drag(300, 60, -100); // on the currency bar
    EXPECT_EQ(list().drag, -500);
    h->step();
    for (const oUpgrade* c : h->world->findAll<oUpgrade>()) EXPECT_EQ(c->y, c->startY - 500);
    drag(300, 300, 2000); // not past the start
    EXPECT_EQ(list().drag, 0);
    EXPECT_EQ(load_upgrade(h->store, upgrades::kMaxClickPower) +
                  load_upgrade(h->store, upgrades::kAutoclickerPower),
              0);
    EXPECT_EQ(h->gs().gold, 100);
}

TEST_F(ShopTest, TheButtonsSwitchListsAndKeepClearOfTheBuyingEndAndTheTabBar) {
    start();
    openListOf(0);
    const oTabEgg* tabBar = h->world->find<oTabEgg>();
    for (const UpgradesButton* b : h->world->findAll<UpgradesButton>()) {
        EXPECT_LE(b->bbox().right, h->world->width() - oUpgrade::kBuyWidth) << b->label;
        EXPECT_LE(b->bbox().bottom, tabBar->y) << b->label;
    }
    struct Case {
        const char* button;
        int screen;
        int cards;
    };
    for (Case k : {Case{"PREMIUM", 7, 3}, Case{"PREMIUM", 7, 3}, Case{"STANDARD", 6, 11}}) {
        list().drag = -50; // a switch starts the list afresh; a tap on the list shown keeps it
        const bool sameList = h->world->screen() == k.screen;
        tapButton(k.button);
        h->step();
        EXPECT_EQ(h->world->screen(), k.screen) << k.button;
        EXPECT_EQ(h->world->count<oUpgrade>(), k.cards) << k.button;
        EXPECT_EQ(list().drag, sameList ? -50 : 0) << k.button;
        EXPECT_TRUE(h->draw().hasText("STANDARD"));
        EXPECT_TRUE(h->draw().hasText("PREMIUM"));
    }
}

// Every press on a price answers: pressed in while held, a flash, a pulse and the price spent
// floating up on a purchase, a shake of the price on a refusal; all of it only looks.
TEST_F(ShopTest, APressOnAPriceAnswersAPurchaseAndARefusalEachInItsOwnWay) {
    start();
    openListOf(upgrades::kMaxClickPower);
    oUpgrade& cheap = card(upgrades::kMaxClickPower); // 10 gold of the new player's 100
    auto pictureOn = [&](const oUpgrade& c, int sub) {
        for (const DrawCall& d : drawnOn(c))
            if (d.what == "spr_upgradecard" && d.sub == sub) return true;
        return false;
    };

    h->world->input({InputEvent::Kind::Down, 0, kBuyX, cheap.y + kPressBelow, {}});
    h->step();
    EXPECT_TRUE(cheap.held);
    EXPECT_TRUE(pictureOn(cheap, oUpgrade::kPressedPicture));
    EXPECT_EQ(h->world->count<PricePopup>(), 0); // buying waits for the release
    h->world->input({InputEvent::Kind::Up, 0, kBuyX, cheap.y + kPressBelow, {}});
    h->step();
    EXPECT_FALSE(cheap.held);
    EXPECT_EQ(h->gs().gold, 90);
    ASSERT_EQ(h->world->count<PricePopup>(), 1);
    const PricePopup& spent = *h->world->find<PricePopup>();
    EXPECT_EQ(spent.text, "-10");
    EXPECT_EQ(spent.color, palette::kGold);
    EXPECT_GT(cheap.flash, 0);
    EXPECT_GT(cheap.pulse, 0);
    EXPECT_TRUE(pictureOn(cheap, oUpgrade::kFlashPicture));
    EXPECT_EQ(cheap.shake, 0);
    const double from = spent.y;
    h->step(10);
    EXPECT_LT(h->world->find<PricePopup>()->y, from); // it rises
    h->step(PricePopup::kLifeSteps);
    EXPECT_EQ(h->world->count<PricePopup>(), 0);
    EXPECT_EQ(cheap.flash, 0);
    EXPECT_FALSE(pictureOn(cheap, oUpgrade::kFlashPicture));

    // Out of reach: nothing is bought, nothing floats, the price shakes.
    oUpgrade& dear = card(upgrades::kDoubleHatchChance);
    bringToTop(dear);
    buy(dear);
    EXPECT_EQ(h->gs().gold, 90);
    EXPECT_EQ(h->world->count<PricePopup>(), 0);
    EXPECT_EQ(dear.flash, 0);
    EXPECT_EQ(dear.pulse, 0);
    EXPECT_GT(dear.shake, 0);
    h->step(oUpgrade::kShakeSteps);
    EXPECT_EQ(dear.shake, 0);

    // A scroll that starts on a price lets the panel go as the drag starts.
    h->world->input({InputEvent::Kind::Down, 0, kBuyX, dear.y + kPressBelow, {}});
    h->step();
    EXPECT_TRUE(dear.held);
    h->world->input({InputEvent::Kind::Move, 0, kBuyX, dear.y + kPressBelow - 40, {}});
    h->step();
    EXPECT_FALSE(dear.held);
    h->world->input({InputEvent::Kind::Up, 0, kBuyX, dear.y + kPressBelow - 40, {}});
    h->step();
}

TEST_F(ShopTest, WithReducedMotionAPurchaseFlashesButNothingMoves) {
    h->file(keys::kSettingsFile, "[settings]\nreducemotion=1\n");
    start();
    openListOf(upgrades::kMaxClickPower);
    oUpgrade& cheap = card(upgrades::kMaxClickPower);
    buy(cheap);
    ASSERT_EQ(h->world->count<PricePopup>(), 1);
    EXPECT_EQ(h->world->find<PricePopup>()->speed, 0);
    EXPECT_GT(cheap.flash, 0);
    EXPECT_EQ(cheap.pulse, 0);
}

} // namespace
