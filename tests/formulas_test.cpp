// The stat formulas and the whole stat sheet, from saves as the game writes them.
#include "PlayerSave.h"

#include "achievements/Achievements.h"
#include "state/Saturate.h"
#include "stats/Catalogue.h"
#include "stats/Formulas.h"
#include "stats/Upgrades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

using namespace clutch;
using clutch::test::RulesSave;

namespace {

// Checks the stat formulas by building a save in memory, computing its sheet and comparing the
// numbers by field name. This helper flattens a sheet into a map, so a whole sheet can be compared
// at once and a field that moved by mistake shows up too. The scenarios change a few inputs of a
// new save and list only the fields that should differ. Other tests call single formulas through
// SavedStatInputs, which reads a save, or through GivenInputs, which supplies numbers that no
// species can produce. The last test fills a save to its limits and checks that the values stay
// usable.
std::map<std::string, double> fields(const StatSheet& sheet) {
    std::map<std::string, double> out;
    sheet.forEach([&](const char* name, double value) { out[name] = value; });
    return out;
}

TEST(StatSheet, EmptySaveGivesTheNewGameValues) {
    RulesSave save;
    // A default StatSheet holds the new-game values, so this ties those defaults to what the
    // formulas give for an empty save. The scenarios below rely on that match for the fields they
    // do not list.
    EXPECT_EQ(fields(computeStatSheet(save.store, save.gs)), fields(StatSheet{}));
}

// One change to a new save and its full effect on the sheet. Leaving a field out of changed is
// itself a claim that the input does not reach it.
struct Scenario {
    const char* what;
    std::function<void(RulesSave&)> setup;
    std::map<std::string, double> changed; // every other field keeps its new-game value
};

TEST(StatSheet, WhatEachInputReaches) {
    // Owning a species also moves the dinos field, so a scenario that fills dinolist lists the
    // total there as well.
    const Scenario cases[] = {
        {"U0 = 15 and S22 = 30 raise the max click power only",
         [](RulesSave& s) {
             // Level 10 gives U0 = 15 and six of species 0 give S22 = 30, so the maximum is (1 +
             // 15) × 1.3 = 20.8, rounded to 21. The minimum stays at its new-game value.
             s.setLevels({{upgrades::kMaxClickPower, 10}});
             s.gs.dinolist[0] = 6;
         },
         {{"maxclickpower", 21}, {"dinos", 6}}},
        {"S38 = 60 raises both click power bounds",
         [](RulesSave& s) { s.gs.dinolist[29] = 10; },
         {{"minclickpower", 2}, {"maxclickpower", 2}, {"dinos", 10}}},
        {"an exact half rounds up",
         [](RulesSave& s) {
             // Level 1 gives U0 = 1, so the product is exactly 2.5. Rounding halves to the even
             // neighbour would give 2, so the expected 3 settles the rule.
             s.setLevels({{upgrades::kMaxClickPower, 1}});
             s.gs.dinolist[20] = 1; // S22 = 25: 2 × 1.25
         },
         {{"maxclickpower", 3}, {"dinos", 1}}},
        {"per-dino prestige totals on the click powers",
         [](RulesSave& s) {
             // Both totals are multiplied by the ten dinos: 1 + 0.1 × 10 = 2 for the maximum click
             // power and 1 + 1 × 10 = 11 for the autoclicker.
             s.gs.dinoprestige[0] = 1; // P24 = 0.1
             s.gs.dinoprestige[9] = 1; // P25 = 1
             // Species 10 serves as a plain head count in these scenarios: it raises the dino
             // total and moves no other field by itself.
             s.gs.dinolist[10] = 10;
         },
         {{"maxclickpower", 2}, {"autoclickerpower", 11}, {"dinos", 10}}},
        {"per-dino prestige totals vanish without dinos",
         [](RulesSave& s) {
             // The prestige is set but no dino is owned, so both products are zero and the sheet
             // stays as in a new game.
             s.gs.dinoprestige[2] = 1; // P26 = 0.1
             s.gs.dinoprestige[3] = 1; // P27 = 1.5
         },
         {}},
        {"per-dino prestige totals on gold and critical damage",
         [](RulesSave& s) {
             // With ten dinos P26 adds 0.1 × 10 = 1 to a gold drop of 100, and P27 adds 1.5 × 10 =
             // 15 to a critical damage of 100.
             s.gs.dinoprestige[2] = 1;
             s.gs.dinoprestige[3] = 1;
             s.gs.dinolist[10] = 10;
         },
         {{"golddrop", 101}, {"criticalmultiplier", 115}, {"dinos", 10}}},
        {"P33 = 10 counts once in the piggybank, not per dino",
         [](RulesSave& s) {
             // The new-game value 2 plus 10 gives 12. Counted per dino, the hundred dinos would
             // add 1000 instead.
             s.gs.dinoprestige[4] = 3;
             s.gs.dinolist[10] = 100;
         },
         {{"piggybank", 12}, {"dinos", 100}}},
        {"P34 counts once in the offline income",
         [](RulesSave& s) {
             // The hundred dinos are there to expose a wrong multiplication: P34 counted per dino
             // would add 25, not 0.25.
             s.setLevels({{upgrades::kOfflineIncome, 1}});
             s.gs.dinoprestige[6] = 1; // P34 = 0.25
             s.gs.dinolist[10] = 100;
         },
         {{"offlineincome", 1.43}, {"dinos", 100}}},
        {"P35 = 2 with 50 dinos lengthens the offline time",
         [](RulesSave& s) {
             // Here the prestige does count per dino: 120 + 2 × 50 = 220.
             s.gs.dinoprestige[17] = 3;
             s.gs.dinolist[10] = 50;
         },
         {{"offlineduration", 220}, {"dinos", 50}}},
        {"rarity point boosts from abilities and per-dino prestige",
         [](RulesSave& s) {
             // Abilities and prestige are percentages and are divided by 100. The common boost is
             // 5 / 100 plus 0.025 × 4 / 100, which makes 0.051; the 4 is the total of both
             // species, not the one owned here. The epic boost is 10 / 100.
             s.gs.dinolist[5] = 1;     // S15 = 5
             s.gs.dinoprestige[5] = 1; // P29 = 0.025
             s.gs.dinolist[24] = 3;    // S17 = 10
         },
         {{"commonpointboost", 0.05 + 0.025 * 4 / 100}, {"epicpointboost", 0.1}, {"dinos", 4}}},
        {"fractions are kept",
         [](RulesSave& s) {
             // These stats are not rounded to whole numbers as the click powers are, so an upgrade
             // worth a fraction shows from its first level.
             s.setLevels({{upgrades::kCriticalChance, 1},
                          {upgrades::kDinoChance, 2},
                          {upgrades::kGemChance, 3},
                          {upgrades::kDoubleHatchChance, 1},
                          {upgrades::kRareEggChance, 1},
                          {upgrades::kPiggybank, 1}});
         },
         {{"criticalchance", 0.25},
          {"dinochance", 10.2},
          {"gemchance", 0.75},
          {"doublehatchchance", 0.2},
          {"rareeggchance", 1.01},
          {"piggybank", 2.15}}},
        {"upgrades without an ability beside them",
         [](RulesSave& s) {
             // The levels differ and no dinos are owned, so the fields show the upgrades alone.
             // For example, four levels take the bone maximum from 1 to 5, and three levels take
             // the offline time from 120 to 126.
             s.setLevels({{upgrades::kBoneMaxValue, 4},
                          {upgrades::kBoneMinValue, 2},
                          {upgrades::kGoldCritAmount, 10},
                          {upgrades::kOfflineDuration, 3},
                          {upgrades::kClickReduction, 5},
                          {upgrades::kCriticalMultiplier, 2},
                          {upgrades::kGoldDrop, 1},
                          {upgrades::kTripleHatchChance, 2}});
         },
         {{"bonemaxvalue", 5},
          {"boneminvalue", 3},
          {"goldcritammount", 151},
          {"offlineduration", 126},
          {"clickreduction", 2},
          {"criticalmultiplier", 110},
          {"golddrop", 105},
          {"triplehatchchance", 2}}},
        {"abilities beside their upgrades",
         [](RulesSave& s) {
             // Each ability lands on a different field, so a mixed-up index shows at once: S21
             // takes the offline time from 120 to 125 and S8 takes the critical damage from 100 to
             // 125. The dinos add up to 9, three of species 15 and one each of six others.
             s.gs.dinolist[25] = 1; // S44 = 50
             s.gs.dinolist[15] = 3; // S14 = 2
             s.gs.dinolist[7] = 1;  // S21 = 5
             s.gs.dinolist[19] = 1; // S19 = 20
             s.gs.dinolist[18] = 1; // S20 = 10
             s.gs.dinolist[16] = 1; // S8 = 25
             s.gs.dinolist[2] = 1;  // S5 = 5
         },
         {{"goldcritammount", 200},
          {"gemammount", 3},
          {"offlineduration", 125},
          {"piggybank", 22},
          {"offlineincome", 11},
          {"criticalmultiplier", 125},
          {"golddrop", 105},
          {"dinos", 9}}},
        {"S46 raises both autoclick bounds",
         [](RulesSave& s) {
             // Tier 0 first lifts both bounds to 6, so that the percentage survives rounding: 6 ×
             // 1.15 = 6.9 gives 7, whereas 1 × 1.15 would round back to 1 and show nothing.
             s.setAchievements({{0, kUnlockedSeen}});
             s.gs.dinolist[30] = 1; // 6 × 1.15
         },
         {{"minautoclickpower", 7}, {"autoclickerpower", 7}, {"dinos", 1}}},
        {"S23 raises the autoclicker's max only",
         [](RulesSave& s) {
             // 6 × 1.1 = 6.6 rounds to 7 for the maximum, while the minimum keeps the 6 that tier
             // 0 gives.
             s.setAchievements({{0, kUnlockedSeen}});
             s.gs.dinolist[1] = 1; // 6 × 1.1
         },
         {{"minautoclickpower", 6}, {"autoclickerpower", 7}, {"dinos", 1}}},
        {"tier 0 raises the autoclicker bounds",
         [](RulesSave& s) {
             // The two scenarios above use the seen state and this one the unseen state; the
             // reward is the same.
             s.setAchievements({{0, kUnlockedUnseen}});
         },
         {{"minautoclickpower", 6}, {"autoclickerpower", 6}}},
        {"tiers 5 and 10 raise the click power bounds, seen or not",
         [](RulesSave& s) {
             // Tier 5 adds 2 and tier 10 adds 5 to the starting 1, which makes 8 for both bounds.
             // One tier is seen and the other is not, so both states have to pay.
             s.setAchievements({{5, kUnlockedSeen}, {10, kUnlockedUnseen}});
         },
         {{"minclickpower", 8}, {"maxclickpower", 8}}},
        {"tier 15 reduces the egg size",
         [](RulesSave& s) {
             s.setAchievements({{15, kUnlockedUnseen}});
         },
         {{"clickreduction", 2.5}}},
        {"tier 20 raises the triple hatch chance",
         [](RulesSave& s) {
             s.setAchievements({{20, kUnlockedSeen}});
         },
         {{"triplehatchchance", 1}}},
        {"tier 25 raises the critical damage",
         [](RulesSave& s) {
             s.setAchievements({{25, kUnlockedSeen}});
         },
         {{"criticalmultiplier", 110}}},
        {"tier 30 raises the gold drop",
         [](RulesSave& s) {
             s.setAchievements({{30, kUnlockedSeen}});
         },
         {{"golddrop", 110}}},
        {"one of tiers 35-39 enters the point multiplier unscaled",
         [](RulesSave& s) {
             // The reward is added as 10, giving 1 + 10 = 11. Read as a percentage it would give
             // only 1.1.
             s.setAchievements({{37, kUnlockedSeen}});
         },
         {{"pointboost", 11}}},
        {"counters alone pay nothing",
         [](RulesSave& s) {
             // The counters are far along but no tier is marked unlocked. Rewards follow the
             // unlocked state, not the amount counted.
             s.setAchievements({}, {{5, 1e9}, {30, 1e12}});
         },
         {}},
        {"the click power comes from the global value",
         [](RulesSave& s) { s.gs.clickpower = 7; },
         {{"clickpower", 7}}},
    };
    for (const Scenario& c : cases) {
        // A new save for each scenario keeps one setup from leaking into the next.
        RulesSave save;
        c.setup(save);
        std::map<std::string, double> expected = fields(StatSheet{});
        for (const auto& [name, value] : c.changed) {
            // A misspelt name would otherwise be added to the map by the assignment below and
            // surface later as an exception from at(), without saying which scenario table entry
            // is wrong.
            ASSERT_TRUE(expected.count(name)) << name;
            expected[name] = value;
        }
        const std::map<std::string, double> actual = fields(computeStatSheet(save.store, save.gs));
        // Walks all the expected fields, not just the changed ones, so an input that reaches too
        // far fails here as well.
        for (const auto& [name, value] : expected)
            EXPECT_DOUBLE_EQ(actual.at(name), value) << c.what << ": " << name;
    }
}

// The sheet reads the store once for all its fields; each formula on its own reads it afresh.
// Both must give the same numbers.
TEST(StatSheet, SameAsEachFormulaOnItsOwn) {
    // Upgrades, achievements, species and prestige are all filled with uneven values, so that a
    // formula reading the wrong entry is likely to give a different number.
    RulesSave save;
    std::vector<double> levels;
    // The list is three entries longer than the catalogue of upgrades, so both ways of reading
    // must also cope with a surplus in the same manner.
    for (int i = 0; i < kUpgradeCount + 3; ++i) levels.push_back(i % 7);
    save.persistent().setRaw(keys::kPlayer, keys::kUpgrades, encodeList(levels));
    // States 1 and 2 are mixed, and tiers 35 and 36 are both unlocked, so the point multiplier has
    // more than one reward to gather.
    save.setAchievements({{0, 2}, {1, 1}, {5, 2}, {15, 1}, {20, 1}, {25, 2}, {30, 1}, {35, 2}, {36, 1}});
    for (int i = 0; i < kSpeciesCount; ++i) {
        save.gs.dinolist[static_cast<size_t>(i)] = i * 3;
        // The remainder leaves species 0, 5, 10 and so on without prestige, so zero entries lie
        // among the filled ones.
        save.gs.dinoprestige[static_cast<size_t>(i)] = i % 5;
    }
    SaveStore& st = save.store;
    const GameState& gs = save.gs;
    // A separate SavedStatInputs for each call keeps anything read for one formula from serving
    // the next. The fields goldcritchance and bonespawn have fixed values here and no formula.
    const std::map<std::string, double> oneByOne = {
        {"clickpower", gs.clickpower},
        {"minclickpower", boost38(SavedStatInputs(st, gs))},
        {"minautoclickpower", boost46(SavedStatInputs(st, gs))},
        {"autoclickerpower", boost1(SavedStatInputs(st, gs))},
        {"maxclickpower", boost0(SavedStatInputs(st, gs))},
        {"criticalchance", boost7(SavedStatInputs(st, gs))},
        {"criticalmultiplier", boost8(SavedStatInputs(st, gs))},
        {"autoclickinterval", boost2(SavedStatInputs(st, gs))},
        {"clickreduction", boost9(SavedStatInputs(st, gs))},
        {"golddrop", boost5(SavedStatInputs(st, gs))},
        {"gemchance", boost6(SavedStatInputs(st, gs))},
        {"fossilchance", boost11(SavedStatInputs(st, gs))},
        {"dinochance", boost12(SavedStatInputs(st, gs))},
        {"mysticchance", boost13(SavedStatInputs(st, gs))},
        {"gemammount", boost14(SavedStatInputs(st, gs))},
        {"doublehatchchance", boost3(SavedStatInputs(st, gs))},
        {"triplehatchchance", boost4(SavedStatInputs(st, gs))},
        {"dinos", dinocount(gs)},
        {"boneminvalue", boost37(SavedStatInputs(st, gs))},
        {"bonemaxvalue", boost36(SavedStatInputs(st, gs))},
        {"goldcritammount", boost44(SavedStatInputs(st, gs))},
        {"goldcritchance", 5},
        {"rareeggchance", boost45(SavedStatInputs(st, gs))},
        {"commonpointboost", boost15(SavedStatInputs(st, gs))},
        {"rarepointboost", boost16(SavedStatInputs(st, gs))},
        {"epicpointboost", boost17(SavedStatInputs(st, gs))},
        {"legendarypointboost", boost18(SavedStatInputs(st, gs))},
        {"pointboost", boost10(SavedStatInputs(st, gs))},
        {"piggybank", boost19(SavedStatInputs(st, gs))},
        {"offlineincome", boost20(SavedStatInputs(st, gs))},
        {"offlineduration", boost21(SavedStatInputs(st, gs))},
        {"bonespawn", 0},
    };
    // Map equality compares the names as well as the numbers, so a field added to the sheet fails
    // here until it is listed above. The numbers must match exactly, with no tolerance.
    EXPECT_EQ(fields(computeStatSheet(st, gs)), oneByOne);
}

TEST(StatFormulas, AutoclickIntervalShortensWithUpgradeTwo) {
    // A level takes 6 off the starting 60, so level 5 gives 60 - 5 × 6 = 30. The array is indexed
    // by level and has to cover the whole loop.
    const double intervals[] = {60, 54, 48, 42, 36, 30};
    for (int level = 0; level <= 5; ++level) {
        RulesSave save;
        save.setLevels({{upgrades::kAutoclickInterval, static_cast<double>(level)}});
        EXPECT_DOUBLE_EQ(boost2(SavedStatInputs(save.store, save.gs)), intervals[level]) << level;
    }
}

TEST(StatFormulas, RewardsUnlockedSinceTheLastSheetCountAtOnce) {
    RulesSave save;
    // Taken before the unlock, so that the old sheet can be compared with what the formulas give
    // afterwards.
    const StatSheet before = computeStatSheet(save.store, save.gs);
    // Must unlock tier 5, whose reward adds 2 to both click power bounds; the 3 expected below is
    // 1 + 2. If the tier did not unlock, the checks that follow would mean nothing.
    ASSERT_EQ(advanceAchievement(save.store, kGroupDinos, 100, false), 5);
    EXPECT_EQ(before.maxclickpower, 1); // a sheet is not patched
    EXPECT_EQ(boost0(SavedStatInputs(save.store, save.gs)), 3);
    EXPECT_EQ(computeStatSheet(save.store, save.gs).minclickpower, 3);
}

TEST(StatFormulas, DinocountSumsTheWholeList) {
    GameState gs;
    // The list is made longer than the catalogue on purpose, because the sum runs over its actual
    // length.
    gs.dinolist.assign(40, 0.0);
    gs.dinolist[0] = 1;
    gs.dinolist[35] = 4; // past the species of this catalogue, still counted
    // Prestige is not ownership: the total stays 1 + 4 = 5 and the 9 is left out.
    gs.dinoprestige[3] = 9;
    EXPECT_EQ(dinocount(gs), 5);
}

TEST(PointBoost, ByRarityFromASave) {
    RulesSave save;
    // Tier 35 adds 10 to the general multiplier, which gives the 11 that the rarities below start
    // from.
    save.setAchievements({{35, kUnlockedUnseen}});
    save.gs.dinolist[5] = 1;  // S15 = 5
    save.gs.dinolist[17] = 3; // S16 = 10
    struct Case {
        int rarity;
        double boost;
    };
    // Rarity 1 adds S15 / 100 = 0.05 and rarity 2 adds S16 / 100 = 0.1. The others have no boost
    // in this save and get the general 11, the out-of-the-way values 0 and 5 included.
    const Case cases[] = {{0, 11}, {1, 11.05}, {2, 11.1}, {3, 11}, {4, 11}, {5, 11}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(pointboost(save.store, save.gs, c.rarity), c.boost) << c.rarity;
}

// No species of this catalogue carries prestige abilities 28 or 30, so these inputs are given
// directly.
struct GivenInputs final : StatInputs {
    // Only the inputs a test cares about go into these maps; an index that is absent reads as its
    // default.
    std::map<int, double> u, s, p;
    double d = 0;
    double U(int i) const override {
        // An absent upgrade reads as 0, except for the piggybank and offline income upgrades,
        // which read as 1.
        return u.count(i) ? u.at(i)
                          : (i == upgrades::kPiggybank || i == upgrades::kOfflineIncome ? 1.0 : 0.0);
    }
    double S(int a) const override { return s.count(a) ? s.at(a) : 0.0; }
    double P(int a) const override { return p.count(a) ? p.at(a) : 0.0; }
    double A(int, int) const override { return 0; }
    // The number of dinos is set directly and is not derived from a species list, so it can be
    // chosen apart from the abilities.
    double D() const override { return d; }
};

TEST(PointBoost, PrestigeTwentyEightCountsPerDinoAndAsAPercentage) {
    GivenInputs in;
    // This one ability enters twice: 10 × 5 dinos is added to the starting 1, and the same 10 then
    // raises the result by 10 percent.
    in.p[abilities::kPointBoostPerDino] = 10;
    in.d = 5;
    EXPECT_DOUBLE_EQ(boost10(in), 56.1); // (1 + 50) × 1.1, not rounded
    // No common boost is set, so the common rarity returns the general multiplier unchanged.
    EXPECT_DOUBLE_EQ(pointboost(in, kRarityCommon), 56.1);

    in.p[abilities::kRarePointBoostPerDino] = 20;
    in.s[abilities::kRarePointBoost] = 10;
    // On top of the general 56.1 the prestige adds 20 × 5 / 100 = 1 and the ability adds 10 / 100
    // = 0.1, which makes 57.2.
    EXPECT_DOUBLE_EQ(pointboost(in, kRarityRare), 56.1 + 20.0 * 5 / 100 + 10.0 / 100);
    // A rarity that has no boost of its own falls back to the general multiplier, even with the
    // rare inputs set.
    EXPECT_DOUBLE_EQ(pointboost(in, 7), 56.1);
}

} // namespace

// The most a save can hold: every species owned and prestiged as often as a count goes, every
// upgrade past its top level, every achievement unlocked with its counter at the largest amount.
// Every value of the sheet stays a finite number, and the click power range is not emptied.
TEST(StatSheet, TheLargestSaveGivesFiniteValues) {
    RulesSave save;
    save.gs.dinolist.assign(kSpeciesCount, kLargestCount);
    save.gs.dinoprestige.assign(kSpeciesCount, kLargestCount);
    // The list is written raw, at the largest count and not at a level the shop would sell, so the
    // formulas have to cope with what a save file could contain.
    save.persistent().setRaw(keys::kPlayer, keys::kUpgrades,
                             encodeList(std::vector<double>(kUpgradeCount, kLargestCount)));
    // State 2 marks a row as unlocked, so all the rewards apply together with the largest
    // counters.
    save.persistent().setRaw(keys::kPlayer, keys::kAchievements,
                             encodeTable(AchievementTable(kAchievementCount, TableRow{2, kLargestAmount})));
    const StatSheet sheet = computeStatSheet(save.store, save.gs);
    // isfinite rejects both infinity and NaN, which an overflowing product or a difference of
    // infinities would leave behind.
    sheet.forEach(
        [](const char* name, double value) { EXPECT_TRUE(std::isfinite(value)) << name << " " << value; });
    // Being finite is not enough: a bound could still be zero, negative or above its partner. The
    // minimum must stay positive and the maximum must not fall below it, for clicks and autoclicks
    // alike.
    EXPECT_GT(sheet.minclickpower, 0);
    EXPECT_GE(sheet.maxclickpower, sheet.minclickpower);
    EXPECT_GT(sheet.minautoclickpower, 0);
    EXPECT_GE(sheet.autoclickerpower, sheet.minautoclickpower);
}
