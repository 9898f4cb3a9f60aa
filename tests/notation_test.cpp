// Large numbers past B, the scientific notation wherever an amount is written, and the currency
// bar keeping every amount inside its own field.
#include "Harness.h"
#include "egg/StatsPanel.h"
#include "state/PlayerSettings.h"
#include "state/Wallet.h"
#include "ui/NumberText.h"
#include "ui/oClickvalue.h"
#include "ui/oGoldGembar.h"

#include <gtest/gtest.h>

#include <limits>

using namespace clutch;
using clutch::test::Harness;

namespace {

TEST(Notation, TheShortFormContinuesPastBAndThenGoesScientific) {
    struct Case {
        double n;
        const char* text;
    } cases[] = {
        // the K, M and B rows as they always were
        {999, "999"},
        {1000, "1.00K"},
        {999999, "1000.00K"},
        {1000000, "1.00M"},
        {2500000000, "2.50B"},
        {999999999999.0, "1000.00B"},
        // each further unit a thousand times the one before, starting exactly at its boundary
        {1e12, "1.00T"},
        {1e15, "1.00Qa"},
        {1e15 * 0.999999, "1000.00T"},
        {3.1e15, "3.10Qa"},
        {1e18, "1.00Qi"},
        {1e21, "1.00Sx"},
        {1e24, "1.00Sp"},
        {1e27, "1.00Oc"},
        {1e30, "1.00No"},
        {1e33, "1.00Dc"},
        {999.999e33, "1000.00Dc"},
        // past the last unit: two decimals and the power of ten
        {1e36, "1.00e36"},
        {4.567e40, "4.57e40"},
        {9.999e99, "1.00e100"},
        {std::numeric_limits<double>::max(), "1.80e308"},
        // small and negative amounts as number text
        {0, "0"},
        {12.5, "12.5"},
        {-1500, "-1500"},
        {-1e13, "-10000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(bignumber(c.n), c.text) << c.n;
}

TEST(Notation, ScientificWritesEveryAmountFromAThousand) {
    struct Case {
        double n;
        const char* text;
    } cases[] = {{999, "999"},      {999.5, "999.5"},  {1000, "1.00e3"}, {1500, "1.50e3"}, {999999, "1.00e6"},
                 {2.5e9, "2.50e9"}, {1e36, "1.00e36"}, {-5000, "-5000"}, {0, "0"}};
    for (const auto& c : cases) EXPECT_EQ(bignumber(c.n, Notation::Scientific), c.text) << c.n;
}

struct HudTest : ::testing::Test {
    Harness h;
    void SetUp() override { h.startOnEggScreen(); }
    const oGoldGembar& bar() { return *h.world->find<oGoldGembar>(); }
};

TEST_F(HudTest, TheDumpShowsTheThreeTextsAsDrawn) {
    Wallet::of(*h.world).gold = 1e15;
    Wallet::of(*h.world).gems = 2500;
    Wallet::of(*h.world).bones = 7;
    h.step();
    const auto j = Harness::dump(*h.world);
    EXPECT_EQ(j["hud"]["gold"], "1.00Qa");
    EXPECT_EQ(j["hud"]["gems"], "2500");
    EXPECT_EQ(j["hud"]["bones"], "7");
    auto c = h.draw();
    for (const char* t : {"1.00Qa", "2500", "7"}) EXPECT_TRUE(c.hasText(t)) << t;
}

// Plain digits while they fit at the bar's size, the short form as soon as they would not (which
// shrinks in its turn where it must).
TEST_F(HudTest, GemsAndBonesGoShortAsSoonAsPlainDigitsWouldShrink) {
    struct Case {
        double gems;
        const char* text;
        bool shrunk;
    } cases[] = {{2500, "2500", false},     {12345, "12345", false},      {123456, "123.46K", true},
                 {1234567, "1.23M", false}, {123456789, "123.46M", true}, {12345678901.0, "12.35B", true},
                 {1.2e14, "120.00T", true}};
    for (const auto& c : cases) {
        Wallet::of(*h.world).gems = c.gems;
        Wallet::of(*h.world).bones = c.gems;
        h.step();
        EXPECT_EQ(bar().gemsText, c.text) << c.gems;
        EXPECT_EQ(bar().gemsScale < 1, c.shrunk) << c.gems;
        // never smaller than 20 px, and never past the bones icon
        EXPECT_GE(bar().gemsScale * 32, 20) << c.gems;
        // inside their pills of the bar's picture
        EXPECT_LE(300 + 32 + 0.70 * 32 * bar().gemsScale * bar().gemsText.size(), 472 - 14) << c.gems;
        EXPECT_LE(530 + 32 + 0.70 * 32 * bar().bonesScale * bar().bonesText.size(), 712 - 14) << c.gems;
        EXPECT_GE(bar().bonesScale * 32, 20) << c.gems;
    }
}

TEST_F(HudTest, TheScientificSettingReachesTheBar) {
    PlayerSettings::of(*h.world).notation = Notation::Scientific;
    Wallet::of(*h.world).gold = 1500;
    h.step();
    EXPECT_EQ(bar().goldText, "1.50e3");
}

// The setting reaches what is written as number text too: a tap's value, the stats panel's
// amounts (not its percentages); the short setting keeps them in plain digits.
TEST_F(HudTest, TheScientificSettingReachesTheTapValuesAndTheStatsPanel) {
    StatSheet s;
    s.minclickpower = 1500;
    s.maxclickpower = 2500;
    s.criticalchance = 1500;
    auto& popup = h.world->create<oClickvalue>(0, 0, 0);
    popup.value = 1500.0;
    const struct {
        Notation notation;
        const char* tap;
        const char* clickpower;
    } cases[] = {{Notation::Short, "1500", "1500-2500"}, {Notation::Scientific, "1.50e3", "1.50e3-2.50e3"}};
    for (const auto& c : cases) {
        PlayerSettings::of(*h.world).notation = c.notation;
        EXPECT_EQ(popup.text(), c.tap);
        const auto page = statsPage(s, 1, c.notation);
        EXPECT_EQ(page[0].value, c.clickpower);
        EXPECT_EQ(page[2].value, "1500%");
    }
}

} // namespace
