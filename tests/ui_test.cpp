// Screens, the tab bar and its badges, the reset control, the currency bar, number text and
// the card lists' scrolling and fading.
#include "Harness.h"
#include "state/Wallet.h"
#include "ui/CardList.h"
#include "ui/NumberText.h"
#include "ui/Screens.h"
#include "ui/TabBar.h"
#include "ui/oGoldGembar.h"
#include "ui/oTabReset.h"

#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::emptyScreens;
using clutch::test::Harness;

namespace {

TEST(NumberText, WholeNumbersInPlainDigitsFractionsWithUpToThreeDecimals) {
    struct Case {
        double n;
        const char* text;
    } cases[] = {{0, "0"},
                 {-0.0, "0"},
                 {7, "7"},
                 {-5, "-5"},
                 {1e12, "1000000000000"},
                 {0.25, "0.25"},
                 {0.025, "0.025"},
                 {12.7, "12.7"},
                 {0.1 + 0.2, "0.3"},
                 {2.5, "2.5"},
                 {1174313.4507, "1174313.451"},
                 {-0.0001, "0"}};
    for (const auto& c : cases) EXPECT_EQ(numbertext(c.n), c.text) << c.n;
}

TEST(NumberText, BignumberUsesKMBWithTwoDecimals) {
    struct Case {
        double n;
        const char* text;
    } cases[] = {{999, "999"},
                 {1000, "1.00K"},
                 {1500, "1.50K"},
                 {999999, "1000.00K"},
                 {1000000, "1.00M"},
                 {2500000000, "2.50B"},
                 {-1500, "-1500"},
                 {1600, "1.60K"},
                 {110, "110"},
                 {12.5, "12.5"},
                 {999999999999.0, "1000.00B"}};
    for (const auto& c : cases) EXPECT_EQ(bignumber(c.n), c.text) << c.n;
}

struct TabTest : ::testing::Test {
    Harness h;
    void SetUp() override { h.startOnEggScreen(); }
};

TEST_F(TabTest, TheEggTabBuildsTheBarAlongTheBottomEdge) {
    const oTabEgg* egg = h.world->find<oTabEgg>();
    ASSERT_TRUE(egg);
    EXPECT_EQ(egg->y, 1280 - 128);
    EXPECT_EQ(egg->layer, 30);
    const oTab* tabs[] = {egg, h.world->find<oTabUpgrades>(), h.world->find<oTabDinos>(),
                          h.world->find<oTabAchievements>(), h.world->find<oTabLeaderboard>()};
    const int pictures[] = {1, 2, 0, 3, 4};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(tabs[i]) << i;
        EXPECT_EQ(tabs[i]->x, 144 * i);
        EXPECT_EQ(tabs[i]->y, egg->y);
        EXPECT_EQ(tabs[i]->layer, egg->layer);
        EXPECT_EQ(tabs[i]->subimage, pictures[i]);
    }
}

TEST_F(TabTest, TabsSwitchScreensAndTheBarWithItsBadgesOutlivesThem) {
    struct Case {
        double x;
        int screen;
    };
    for (Case c : {Case{144 + 70, 6}, Case{288 + 70, 2}, Case{432 + 70, 5}, Case{576 + 70, 8}, Case{70, 1}}) {
        h.press(c.x, 1200);
        h.step();
        EXPECT_EQ(h.world->screen(), c.screen);
        EXPECT_EQ(h.world->count<oTabEgg>(), 1);
        EXPECT_EQ(h.world->count<oTabDinos>(), 1);
        EXPECT_EQ(h.world->count<oGoldGembar>(), 1);
    }
}

TEST_F(TabTest, ABadgeStaysUntilItsTabIsPressedAndNeverDoubles) {
    requestBadge<oTabDinos>(*h.world);
    requestBadge<oTabDinos>(*h.world);
    EXPECT_EQ(h.world->count<oTabnotification>(), 1);
    const oTabDinos* dinos = h.world->find<oTabDinos>();
    ASSERT_TRUE(dinos->noti);
    EXPECT_EQ(dinos->noti->x, dinos->x + 80);
    EXPECT_EQ(dinos->noti->y, dinos->y);
    EXPECT_EQ(dinos->noti->layer, dinos->layer + 1);

    h.press(144 + 70, 1200); // upgrades: the dinos badge stays
    h.step();
    EXPECT_EQ(h.world->count<oTabnotification>(), 1);
    h.press(288 + 70, 1200); // dinos: gone
    h.step();
    EXPECT_EQ(h.world->count<oTabnotification>(), 0);
    requestBadge<oTabDinos>(*h.world);
    EXPECT_EQ(h.world->count<oTabnotification>(), 1);
    h.press(288 + 70, 1200); // pressing the tab of the screen shown removes the badge only
    h.step();
    EXPECT_EQ(h.world->count<oTabnotification>(), 0);
    EXPECT_EQ(h.world->screen(), screens::kDinos);
}

TEST(Badges, ARequestWithNoTabBarDoesNoHarm) {
    Harness h(1, emptyScreens());
    h.world->start();
    requestBadge<oTabAchievements>(*h.world);
    EXPECT_EQ(h.world->count<oTabnotification>(), 0);
}

TEST_F(TabTest, TheResetControlAsksForASecondPressBeforeItWipesEverything) {
    h.file("persistent.ini", "[player]\ngems=5\n");
    h.press(576 + 70, 1200);
    h.step();
    oTabReset* reset = h.world->find<oTabReset>();
    ASSERT_TRUE(reset);
    h.press(reset->x, reset->y);
    h.step();
    EXPECT_TRUE(reset->armed);
    EXPECT_TRUE(h.draw().hasText("Tap again to erase all progress"));
    EXPECT_EQ(h.disk.files.count("persistent.ini"), 1u);
    h.step(oTabReset::kArmedSteps); // too late: it disarms
    EXPECT_FALSE(reset->armed);
    h.press(reset->x, reset->y);
    h.step();
    h.press(reset->x, reset->y);
    h.step();
    EXPECT_EQ(h.disk.files.count("persistent.ini") + h.disk.files.count("temporary.ini"), 0u); // backups stay
    EXPECT_EQ(Wallet::of(*h.world).gems, 200);
}

TEST_F(TabTest, TheCurrencyBarShowsGoldShortAndGemsAndBonesInFull) {
    Wallet::of(*h.world).gold = 1500;
    Wallet::of(*h.world).gems = 2500;
    Wallet::of(*h.world).bones = 7;
    h.step();
    auto c = h.draw();
    EXPECT_TRUE(c.hasText("1.50K"));
    EXPECT_TRUE(c.hasText("2500"));
    EXPECT_TRUE(c.hasText("7"));
    EXPECT_EQ(c.findText("1.50K")->color, (Color{255, 255, 255, 255}));
}

// A list of cards on an otherwise empty screen, its foot where the dinosaur lists have theirs.
struct ListTest : ::testing::Test {
    struct Controller : CardListController {
        CLUTCH_ENTITY(TestList)
    };
    struct Card : ListCard {
        CLUTCH_ENTITY(TestCard)
        void step() override { followList(); }
    };
    static constexpr double kFoot = 1040;
    Harness h{1, emptyScreens()};
    Controller* list = nullptr;
    std::vector<Card*> cards;

    void SetUp() override {
        h.world->start();
        build(7);
    }
    void build(int n) {
        for (Card* c : cards) c->destroy();
        if (list) list->destroy();
        cards.clear();
        list = &h.world->create<Controller>(0, 0, 0);
        for (int k = 0; k < n; ++k) {
            auto& c = h.world->create<Card>(0, ListCard::startFor(k), 0);
            c.startY = c.y;
            c.list = list;
            cards.push_back(&c);
        }
        list->setExtent(n, kFoot);
        h.step();
    }
    // Down, up or down by dy in one step, lifted in the same step.
    void dragBy(double dy) {
        h.world->input({InputEvent::Kind::Down, 0, 300, 600, {}});
        h.world->input({InputEvent::Kind::Move, 0, 300, 600 + dy / 2, {}});
        h.world->input({InputEvent::Kind::Move, 0, 300, 600 + dy, {}});
        h.world->input({InputEvent::Kind::Up, 0, 300, 600 + dy, {}});
    }
    // A finger that moves dy every step for `steps` steps, rests `rest` steps, then lifts;
    // then the list is left alone until it stops.
    void swipe(double dy, int steps, int rest = 0) {
        double y = 900;
        h.world->input({InputEvent::Kind::Down, 0, 300, y, {}});
        h.step();
        for (int i = 0; i < steps; ++i) {
            y += dy;
            h.world->input({InputEvent::Kind::Move, 0, 300, y, {}});
            h.step();
        }
        h.step(rest);
        h.world->input({InputEvent::Kind::Up, 0, 300, y, {}});
        h.step();
    }
    void settle() {
        for (int i = 0; i < 600 && list->glide != 0; ++i) h.step();
        ASSERT_EQ(list->glide, 0);
        h.step(2); // the cards follow, and their opacity a step later
    }
    double lastCardBottom() const { return cards.back()->y + CardListController::kCardHeight; }
};

TEST_F(ListTest, TheListFollowsTheFingerBetweenItsTwoEnds) {
    dragBy(100);
    h.step();
    EXPECT_EQ(list->drag, 0);
    EXPECT_EQ(cards[1]->y, 256);
    dragBy(-100);
    h.step();
    EXPECT_EQ(list->drag, -50); // the first half of the move started the drag
    EXPECT_EQ(cards[1]->y, 256 - 50);
    dragBy(-5000);
    h.step(2);
    EXPECT_EQ(list->drag, list->lowest); // no further than the last card just above the foot
    EXPECT_EQ(lastCardBottom(), kFoot);
    dragBy(5000);
    h.step();
    EXPECT_EQ(list->drag, 0);
}

TEST_F(ListTest, AReleaseAfterAFastDragGlidesOnWithinTheEnds) {
    build(20);
    swipe(-20, 10); // 200 px in a sixth of a second
    const double released = list->drag;
    EXPECT_LT(list->glide, 0);
    settle();
    EXPECT_LT(list->drag, released - 100); // it glided well beyond where the finger left it
    EXPECT_GT(list->drag, list->lowest);

    // A long fast drag ends with the last card in view, just above the foot.
    swipe(-150, 10);
    settle();
    EXPECT_EQ(list->drag, list->lowest);
    EXPECT_EQ(lastCardBottom(), kFoot);
    EXPECT_GE(cards.back()->alpha, 1); // fully opaque

    // And back: the glide stops at the start.
    swipe(150, 10);
    settle();
    EXPECT_EQ(list->drag, 0);

    // A finger that stops before it lifts leaves the list where it is.
    swipe(-20, 10, 10);
    EXPECT_EQ(list->glide, 0);
    EXPECT_EQ(list->drag, -180); // the first 20 px only started the drag
}

TEST_F(ListTest, AListThatFitsAboveItsFootDoesNotMove) {
    build(3);
    for (double dy : {-150.0, 150.0, -20.0}) {
        swipe(dy, 10);
        settle();
        EXPECT_EQ(list->drag, 0) << dy;
        EXPECT_EQ(cards[0]->y, ListCard::startFor(0)) << dy;
    }
}

TEST_F(ListTest, CardsFadeBelow1000AndTheOpacityLagsTheMoveByOneStep) {
    EXPECT_DOUBLE_EQ(ListCard::fadeAt(1000), 1);
    EXPECT_DOUBLE_EQ(ListCard::fadeAt(1037.5), 0.5);
    EXPECT_DOUBLE_EQ(ListCard::fadeAt(1075), 0);
    h.step();
    Card* c6 = cards[6]; // starts at 1036
    EXPECT_NEAR(c6->alpha, 1 - 36.0 / 75, 1e-12);
    dragBy(-80);
    h.step();
    EXPECT_EQ(c6->y, 1036 - 40);
    EXPECT_NEAR(c6->alpha, 1 - 36.0 / 75, 1e-12); // still the old position's opacity
    h.step();
    EXPECT_NEAR(c6->alpha, 1 + 4.0 / 75, 1e-12);
}

} // namespace
