// The achievement table in the save store, one-tier-per-call progress, rewards and the
// achievements screen's texts.
#include "PlayerSave.h"

#include "achievements/Achievements.h"

#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::RulesSave;

namespace {

// Both ends are tried one row outside the table. The two lookups inside it show that zero is not
// simply the answer to everything.
TEST(AchievementTables, LookupsOutsideTheTableAreZero) {
    EXPECT_EQ(achievementrequirement(-1), 0);
    EXPECT_EQ(achievementvalue(-1), 0);
    EXPECT_EQ(achievementrequirement(kAchievementCount), 0);
    EXPECT_EQ(achievementvalue(kAchievementCount), 0);
    EXPECT_EQ(achievementvalue(15), 2.5);
    EXPECT_EQ(achievementrequirement(34), 1e12);
}

TEST(AchievementStore, WhatAStoredTextLoadsAs) {
    // Absent, empty and unreadable texts all load as this full table of zeros, so callers can
    // index any row without checking the size first.
    const AchievementTable zeros(kAchievementCount, TableRow{0, 0});
    AchievementTable shortPadded = zeros;
    shortPadded[0] = {1, 12};
    shortPadded[1] = {2, 0};
    AchievementTable longer = zeros;
    // A table longer than the catalogue keeps its extra row when loaded; loading pads short tables
    // but cuts nothing off.
    longer.push_back({0, 7});
    struct Case {
        std::optional<std::string> stored;
        AchievementTable expected;
    };
    const Case cases[] = {
        {std::nullopt, zeros},         {"", zeros}, {"not a table", zeros}, {"[[1,12],[2,0]]", shortPadded},
        {encodeTable(longer), longer},
    };
    for (const Case& c : cases) {
        RulesSave save;
        // Skipping the write leaves the key absent, which is a different case from storing an
        // empty text.
        if (c.stored) save.persistent().setRaw(keys::kPlayer, keys::kAchievements, *c.stored);
        EXPECT_EQ(load_achievements(save.store), c.expected) << c.stored.value_or("(absent)");
    }
}

TEST(AchievementStore, SaveThenLoadRoundTrips) {
    RulesSave save;
    AchievementTable table(kAchievementCount, TableRow{0, 0});
    // The fraction and the last row are the parts a text format could lose, by rounding or by
    // stopping early.
    table[0] = {2, 12.7};
    table[39] = {1, 0};
    save_achievements(save.store, table);
    EXPECT_EQ(load_achievements(save.store), table);
}

// One call and its outcome. `first` is the group's first row, which also holds its counter; `set`
// chooses between replacing that counter and adding to it. `unlocked` is the row the call returns,
// or nothing.
struct Progress {
    const char* what;
    std::vector<std::pair<int, double>> states; // before the call
    std::vector<std::pair<int, double>> counters;
    int first;
    double amountOrValue;
    bool set;
    std::optional<int> unlocked;
    double counter; // the group counter after the call
};

TEST(AchievementProgress, OneCall) {
    // A call updates the counter first and then tests the lowest locked tier, unlocking at most
    // that one. A count of 1500 meets rows 5 and 6 but unlocks 5, and the next call unlocks 6. In
    // the dino level group 14 would do for the last tier, yet row 35 comes first because it is
    // still locked.
    const Progress cases[] = {
        {"two requirements met, lowest tier only", {}, {}, kGroupDinos, 1500, false, 5, 1500},
        {"next call unlocks the next tier, even adding 0",
         {{5, 1}},
         {{5, 1500}},
         kGroupDinos,
         0,
         false,
         6,
         1500},
        {"then the requirement is not met",
         {{5, 1}, {6, 1}},
         {{5, 1500}},
         kGroupDinos,
         0,
         false,
         std::nullopt,
         1500},
        {"exactly the requirement unlocks", {}, {}, kGroupHatches, 100, false, 15, 100},
        {"just below does not", {}, {}, kGroupHatches, 99.5, false, std::nullopt, 99.5},
        {"add counts on from the counter", {}, {{kGroupPresses, 500}}, kGroupPresses, 600, false, 10, 1100},
        {"set replaces the counter", {}, {{kGroupPresses, 500}}, kGroupPresses, 600, true, std::nullopt, 600},
        {"set may lower the counter",
         {{0, 1}, {1, 1}},
         {{0, 150}},
         kGroupClickpower,
         12.7,
         true,
         std::nullopt,
         12.7},
        {"a seen tier counts as unlocked", {{0, 2}}, {}, kGroupClickpower, 100, true, 1, 100},
        {"a locked lower tier holds back the tiers above", {{36, 1}}, {}, kGroupDinoLevel, 14, true, 35, 14},
        {"a full group only counts",
         {{20, 2}, {21, 2}, {22, 1}, {23, 1}, {24, 1}},
         {{20, 9}},
         kGroupDoubleHatch,
         1,
         false,
         std::nullopt,
         10},
        {"the last tier",
         {{30, 1}, {31, 1}, {32, 1}, {33, 1}},
         {{30, 999999999999}},
         kGroupGold,
         1,
         false,
         34,
         1e12},
    };
    for (const Progress& c : cases) {
        RulesSave save;
        AchievementTable before(kAchievementCount, TableRow{0, 0});
        for (auto [index, state] : c.states) before[static_cast<size_t>(index)][0] = state;
        for (auto [first, counter] : c.counters) before[static_cast<size_t>(first)][1] = counter;
        // The starting table goes through the store because advanceAchievement reads from it and
        // writes to it; no table is passed in.
        save_achievements(save.store, before);

        EXPECT_EQ(advanceAchievement(save.store, c.first, c.amountOrValue, c.set), c.unlocked) << c.what;

        // Only the unlocked row's state and the group counter change, and the table is saved
        // whether a tier unlocked or not.
        AchievementTable expected = before;
        // A new unlock is stored as unseen, whatever state the tiers below it have.
        if (c.unlocked) expected[static_cast<size_t>(*c.unlocked)][0] = kUnlockedUnseen;
        expected[static_cast<size_t>(c.first)][1] = c.counter;
        EXPECT_EQ(load_achievements(save.store), expected) << c.what;
    }
}

TEST(AchievementProgress, ACounterFarPastItsTiersUnlocksOnePerCall) {
    RulesSave save;
    std::vector<std::optional<int>> unlocks;
    // The first call puts the counter beyond the group's last requirement of 10000000. The five
    // calls after it add 0, so each later unlock comes from the call itself, and the sixth call
    // finds no tier left.
    unlocks.push_back(advanceAchievement(save.store, kGroupCriticals, 1e9, false));
    for (int call = 0; call < 5; ++call)
        unlocks.push_back(advanceAchievement(save.store, kGroupCriticals, 0, false));
    const std::vector<std::optional<int>> expected = {25, 26, 27, 28, 29, std::nullopt};
    EXPECT_EQ(unlocks, expected);
}

// A call writes the table as loading it, changing the group and saving it whole would: from
// a table as the game writes it, one written by hand, one cut short, one with negative cells.
TEST(AchievementProgress, WritesTheTableAsSavingItWhole) {
    AchievementTable game(kAchievementCount, TableRow{0, 0});
    game[10] = {1, 12};
    // Negative numbers in both columns, placed in two of the groups advanced below.
    AchievementTable negative = game;
    negative[3][1] = -4;
    negative[30][0] = -1;
    std::string byHand = encodeTable(game);
    // The space goes in after the opening bracket. The values stay the same but the text is no
    // longer what encodeTable writes, so the call must still end with the standard form.
    byHand.insert(1, " ");
    const std::optional<std::string> stored[] = {encodeTable(game), byHand, "[[1,12],[2,0]]",
                                                 encodeTable(negative), std::nullopt};
    for (const auto& text : stored)
        for (int first : {kGroupClickpower, kGroupPresses, kGroupGold}) {
            RulesSave called, whole;
            // Both saves start from the same text: one goes through advanceAchievement, the other
            // through the plain load, change and save that it has to match.
            for (RulesSave* save : {&called, &whole})
                if (text) save->persistent().setRaw(keys::kPlayer, keys::kAchievements, *text);
            const auto unlocked = advanceAchievement(called.store, first, 1e6, false);
            AchievementTable table = load_achievements(whole.store);
            table[static_cast<size_t>(first)][1] += 1e6;
            // The row comes from the call's own answer, so this test checks how the table is
            // written and leaves the choice of tier to the tests above.
            if (unlocked) table[static_cast<size_t>(*unlocked)][0] = kUnlockedUnseen;
            save_achievements(whole.store, table);
            // The raw texts are compared rather than the decoded tables, so a difference in
            // spacing, number format or padding fails too.
            EXPECT_EQ(called.stored(keys::kAchievements), whole.stored(keys::kAchievements))
                << text.value_or("(absent)") << ", group " << first;
        }
}

TEST(AchievementProgress, OnlyGroupStartsAreAdvanced) {
    // One index below the table, one in the middle of the click power group and one just past the
    // last row. The amount of 1e12 is large enough that a missing check would show as an unlock.
    for (int first : {-5, 3, 40}) {
        RulesSave save;
        EXPECT_EQ(advanceAchievement(save.store, first, 1e12, false), std::nullopt) << first;
        // A refused call must not write anything: the key stays absent rather than being filled
        // with a table of zeros.
        EXPECT_FALSE(save.stored(keys::kAchievements).has_value()) << first;
    }
}

TEST(AchievementRewards, PaidByUnlockedTiersOnly) {
    AchievementTable table(kAchievementCount, TableRow{0, 0});
    table[15][0] = kUnlockedUnseen;
    table[16][0] = kUnlockedSeen;
    struct Case {
        int index;
        double reward;
    };
    // Unseen and seen tiers pay alike, so marking an unlock seen does not change its reward. Row
    // 17 has a reward too but is locked, and indices outside the table pay 0.
    const Case cases[] = {{15, 2.5}, {16, 2.5}, {17, 0}, {-1, 0}, {kAchievementCount, 0}};
    for (const Case& c : cases) EXPECT_EQ(achievementrewardactive(table, c.index), c.reward) << c.index;

    // Row 20 is in the catalogue but not in these ten rows, so the bound has to be the table's own
    // size. Checking against kAchievementCount alone would read past the end.
    const AchievementTable tooShort(10, TableRow{1, 0}); // not padded by a loader
    EXPECT_EQ(achievementrewardactive(tooShort, 20), 0);
}

TEST(AchievementTexts, TitlesAndDescriptions) {
    struct Case {
        int index;
        const char* title;
        const char* desc;
    };
    // Requirements are spelled out in full digits, even 1e12, while rewards keep their fraction,
    // as in -2.5%. The wording can differ inside a group: row 5 is a flat bonus and row 7 one per
    // dino.
    const Case cases[] = {
        {0, "Reach 10 Clickpower", "autoclicker +5"},
        {2, "Reach 1000 Clickpower", "autoclicker +50 for each Dino you own"},
        {5, "Collect 100 Dinos", "Clickpower +2"},
        {7, "Collect 10000 Dinos", "Clickpower +10 for each Dino you own"},
        {14, "Click 10000000 times", "Clickpower +5"},
        {15, "Hatch 100 Eggs", "Reduce Eggsize -2.5%"},
        {20, "Get 1 Double Hatch", "Triple Hatch chance +1%"},
        {29, "Get 10000000 Critical Hits", "Critdamage +10%"},
        {34, "Collect 1000000000000 Gold", "Golddrop from Eggs +10%"},
        {39, "Reach Lvl 14 With a Dino", "Points +10%"},
        {-1, "", ""},
        {kAchievementCount, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(achievementTitle(c.index), c.title) << c.index;
        EXPECT_EQ(achievementDesc(c.index), c.desc) << c.index;
    }
}

} // namespace
