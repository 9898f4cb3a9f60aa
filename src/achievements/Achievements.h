// The achievement table and its progress rules: 40 achievements in eight groups of five
// tiers, each group counting one thing in a single counter (kept in the group's first row).
// A tier unlocks when its requirement is met and every lower tier of its group is already
// unlocked, at most one tier per progress call. An unlocked tier pays a fixed reward to the
// stat formulas. Also the titles and descriptions the achievements screen shows.
//
// The table has no lasting copy in memory: every operation reads it from the save store
// ("achievements" in "persistent.ini") and the progress operation writes it straight back.
#pragma once

#include "platform/ListSerializer.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clutch {

class SaveStore;

constexpr int kAchievementCount = 40;
constexpr int kAchievementTiers = 5; // tiers per group; a group's first index is 5 × group

// Column 0 of a row.
constexpr double kLocked = 0;
constexpr double kUnlockedUnseen = 1; // unlocked, not yet looked at on the achievements screen
constexpr double kUnlockedSeen = 2;

// The group of an achievement, by its first index.
constexpr int kGroupClickpower = 0;   // click power of the latest manual press (set)
constexpr int kGroupDinos = 5;        // dinosaurs collected
constexpr int kGroupPresses = 10;     // presses on the egg
constexpr int kGroupHatches = 15;     // eggs hatched
constexpr int kGroupDoubleHatch = 20; // double hatches
constexpr int kGroupCriticals = 25;   // critical hits
constexpr int kGroupGold = 30;        // gold from eggs
constexpr int kGroupDinoLevel = 35;   // highest dinosaur level (set)

// Every group, in index order: together their tiers are the whole table.
inline constexpr std::array kGroups{kGroupClickpower,  kGroupDinos,     kGroupPresses, kGroupHatches,
                                    kGroupDoubleHatch, kGroupCriticals, kGroupGold,    kGroupDinoLevel};
constexpr bool groupsCoverTheTable() {
    for (std::size_t g = 0; g < kGroups.size(); ++g)
        if (kGroups[g] != static_cast<int>(g) * kAchievementTiers) return false;
    return static_cast<int>(kGroups.size()) * kAchievementTiers == kAchievementCount;
}
static_assert(groupsCoverTheTable(), "one group per five tiers, each named by its first index");

struct AchievementRow {
    int index;
    double requirement; // the group counter the tier needs
    double reward;
};

// clang-format off
inline constexpr std::array<AchievementRow, kAchievementCount> kAchievements{{
    // index, requirement, reward
    { 0, 10,             5},
    { 1, 100,            10},
    { 2, 1000,           50},
    { 3, 10000,          100},
    { 4, 100000,         500},
    { 5, 100,            2},
    { 6, 1000,           5},
    { 7, 10000,          10},
    { 8, 100000,         50},
    { 9, 1000000,        100},
    {10, 1000,           5},
    {11, 10000,          5},
    {12, 100000,         5},
    {13, 1000000,        5},
    {14, 10000000,       5},
    {15, 100,            2.5},
    {16, 1000,           2.5},
    {17, 10000,          2.5},
    {18, 100000,         2.5},
    {19, 1000000,        2.5},
    {20, 1,              1},
    {21, 10,             1},
    {22, 100,            1},
    {23, 1000,           1},
    {24, 10000,          1},
    {25, 1000,           10},
    {26, 10000,          10},
    {27, 100000,         10},
    {28, 1000000,        10},
    {29, 10000000,       10},
    {30, 100000000,      10},
    {31, 1000000000,     10},
    {32, 10000000000,    10},
    {33, 100000000000,   10},
    {34, 1000000000000,  10},
    {35, 10,             10},
    {36, 11,             10},
    {37, 12,             10},
    {38, 13,             10},
    {39, 14,             10},
}};
// clang-format on

// The screen's texts of each run of tiers: title = titleBefore, requirement, titleAfter;
// description = descBefore, reward, descAfter.
struct AchievementText {
    int first, last;
    std::string_view titleBefore, titleAfter, descBefore, descAfter;
};

// clang-format off
inline constexpr std::array<AchievementText, 10> kAchievementTexts{{
    { 0,  1, "Reach ",      " Clickpower",    "autoclicker +",         ""},
    { 2,  4, "Reach ",      " Clickpower",    "autoclicker +",         " for each Dino you own"},
    { 5,  6, "Collect ",    " Dinos",         "Clickpower +",          ""},
    { 7,  9, "Collect ",    " Dinos",         "Clickpower +",          " for each Dino you own"},
    {10, 14, "Click ",      " times",         "Clickpower +",          ""},
    {15, 19, "Hatch ",      " Eggs",          "Reduce Eggsize -",      "%"},
    {20, 24, "Get ",        " Double Hatch",  "Triple Hatch chance +", "%"},
    {25, 29, "Get ",        " Critical Hits", "Critdamage +",          "%"},
    {30, 34, "Collect ",    " Gold",          "Golddrop from Eggs +",  "%"},
    {35, 39, "Reach Lvl ",  " With a Dino",   "Points +",              "%"},
}};
// clang-format on

// Every index has its row in order, and the text runs cover 0-39 without gap or overlap.
constexpr bool achievementTablesComplete() {
    for (int i = 0; i < kAchievementCount; ++i)
        if (kAchievements[static_cast<std::size_t>(i)].index != i) return false;
    int next = 0;
    for (const auto& t : kAchievementTexts) {
        if (t.first != next || t.last < t.first) return false;
        next = t.last + 1;
    }
    return next == kAchievementCount;
}
static_assert(achievementTablesComplete(), "one row per achievement, in index order, each with its texts");

// The tiers' requirements and rewards a World plays by (World::economy): the table above
// unless a tool gives the World a changed copy.
struct AchievementRules {
    std::array<AchievementRow, kAchievementCount> tiers = kAchievements;
};

// A tier's requirement and reward by the rules given, or by the table above; 0 for an index
// outside 0-39.
double achievementrequirement(const AchievementRules& rules, int index);
double achievementvalue(const AchievementRules& rules, int index);
double achievementrequirement(int index);
double achievementvalue(int index);

// One row per achievement: {state, counter}.
using AchievementTable = std::vector<TableRow>;

// The stored table, or 40 rows of zeros when the key is absent or empty. A stored text that is
// not a table reads as the all-zero table (the next progress call then writes a sound table
// over it); a stored table of fewer than 40 rows is padded with zero rows, so the tiers it
// lacks read as locked; rows beyond the 40th are kept as they are and written back unchanged.
AchievementTable load_achievements(SaveStore& store);

// Writes the table to the store. The World's end-of-step flush puts it on disk.
void save_achievements(SaveStore& store, const AchievementTable& table);

// The reward of the achievement when the table has it unlocked (state 1 or 2), else 0.
// Reads no save: callers load the table first.
double achievementrewardactive(const AchievementRules& rules, const AchievementTable& table, int index);
double achievementrewardactive(const AchievementTable& table, int index); // by the table above

// One progress call of the group that starts at `firstIndex` (0, 5, ..., 35): loads the table,
// takes the new value (the counter plus `amountOrValue`, or `amountOrValue` itself when `set`),
// unlocks the lowest locked tier when every tier below it was unlocked before the call and its
// requirement is at most the new value, stores the new value as the counter and saves the
// table, whether a tier unlocked or not. Returns the unlocked index, if any. Any other first
// index changes nothing and unlocks nothing.
// Without rules, the requirements are the table's above.
std::optional<int> advanceAchievement(SaveStore& store, const AchievementRules& rules, int firstIndex,
                                      double amountOrValue, bool set);
std::optional<int> advanceAchievement(SaveStore& store, int firstIndex, double amountOrValue, bool set);

// The achievements screen's texts, numbers in full digits ("Collect 1000000000000 Gold");
// empty outside 0-39.
std::string achievementTitle(int index);
std::string achievementDesc(int index);

} // namespace clutch
