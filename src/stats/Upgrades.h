// Upgrade levels, their value curves and the shop's card table. Every upgrade has a whole
// level, 0 for a new game, kept only in the save store (key "upgrades" of "persistent.ini"):
// every lookup reads the stored list afresh and the level raise writes it back at once, so a
// value always follows what is stored, prestige's writes included. A curve turns a level into
// the amount the upgrade adds to the stat it feeds.
#pragma once

#include "state/SaveKeys.h"
#include "stats/StatIndex.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace clutch {

class SaveStore;
struct GameState;
struct StatRules;

// Every function that reads a curve, a card or a maximum takes the rules to read them in
// (World::economy); without them it reads the game's own tables below.

// The padded length of the level list: one level per upgrade picture. Every index with a curve
// lies below it; an index at or beyond the list's length reads as level 0.
constexpr int kUpgradeCount = 46;
// Upgrades are numbered by the stat they feed (stats/StatIndex.h); upgrades 22, 40 and 41 have
// a curve that feeds no stat, the other indices below kUpgradeCount have none.

// The upgrades sold in the shop, top to bottom: bought with gold and reset by prestige
// (standard), or bought with gems and kept (premium).
inline constexpr std::array<int, 11> kStandardUpgrades{
    upgrades::kMaxClickPower,  upgrades::kAutoclickerPower,   upgrades::kDinoChance,
    upgrades::kCriticalChance, upgrades::kCriticalMultiplier, upgrades::kClickReduction,
    upgrades::kGoldDrop,       upgrades::kDoubleHatchChance,  upgrades::kPiggybank,
    upgrades::kOfflineIncome,  upgrades::kOfflineDuration};
inline constexpr std::array<int, 3> kPremiumUpgrades{upgrades::kAutoclickInterval,
                                                     upgrades::kTripleHatchChance, upgrades::kGemChance};

// ---------------------------------------------------------------- levels

// The stored level of the upgrade. A missing key, a text that is not a list, or a list shorter
// than kUpgradeCount read as level 0 for the missing entries; a longer stored list stays whole.
double load_upgrade(SaveStore& store, const StatRules& rules, int index);
double load_upgrade(SaveStore& store, int index);

// The whole level list as `load_upgrade` reads it: padded with 0 to kUpgradeCount entries.
std::vector<double> load_upgrade_levels(SaveStore& store, const StatRules& rules);
std::vector<double> load_upgrade_levels(SaveStore& store);

// Raises the level by one and writes the whole list back (padded to kUpgradeCount), then runs
// `save`, which stores the price the caller has already taken off the player's gold or gems.
// Neither the price nor the maximum level is checked here: the shop does that. An index beyond
// the list's end lengthens the list as far as it needs; a negative index changes no level.
void upgrade_up(SaveStore& store, const StatRules& rules, GameState& gs, int index);
void upgrade_up(SaveStore& store, GameState& gs, int index);

// What prestige does to the levels: every standard upgrade back to 0 (a shorter list is
// lengthened with zeros as far as that needs), every other entry as it was. The prestige wipe's
// `save` that follows puts it in the file.
void resetStandardUpgrades(SaveStore& store, const StatRules& rules);
void resetStandardUpgrades(SaveStore& store);

// The most each upgrade with a card may have stored, as bounds of the level list's elements: an
// import (state/SaveText.h) is checked against them.
std::vector<ElementBound> upgradeLevelBounds(const StatRules& rules);

// ---------------------------------------------------------------- values

// The curve of the upgrade at a given level; 0 at every level for an index without a curve.
double upgradeCurve(const StatRules& rules, int index, double level);
double upgradeCurve(int index, double level);

// The curve at the stored level, raised by `extraLevels` (the shop passes 1 to show what the
// next level gives; nothing is written).
double upgrade_value(SaveStore& store, const StatRules& rules, int index, int extraLevels = 0);
double upgrade_value(SaveStore& store, int index, int extraLevels = 0);

// The gem drop chance's curve at a level the caller gives (the shop's text at the maximum).
double upgradeValue6(double level);

enum class CurveKind {
    Straight,      // L × factor
    Growth,        // base^L
    RoundedGrowth, // round(base^L × factor × L)
};

struct UpgradeCurveRow {
    int index;
    CurveKind kind;
    double base;
    double factor;
};

// clang-format off
inline constexpr std::array<UpgradeCurveRow, 26> kUpgradeCurves{{
    // index, kind,                    base,  factor        feeds the stat
    { 0, CurveKind::RoundedGrowth, 1.04,  1},    // maxclickpower
    { 1, CurveKind::RoundedGrowth, 1.04,  2},    // autoclickerpower
    { 2, CurveKind::Straight,      0,     0.1},  // autoclickinterval (taken off)
    { 3, CurveKind::Straight,      0,     0.2},  // doublehatchchance
    { 4, CurveKind::Straight,      0,     1},    // triplehatchchance
    { 5, CurveKind::Straight,      0,     5},    // golddrop
    { 6, CurveKind::Straight,      0,     0.25}, // gemchance
    { 7, CurveKind::Straight,      0,     0.25}, // criticalchance
    { 8, CurveKind::Straight,      0,     5},    // criticalmultiplier
    { 9, CurveKind::Straight,      0,     0.4},  // clickreduction
    {10, CurveKind::Straight,      0,     0.01}, // pointboost
    {11, CurveKind::Straight,      0,     0.5},  // fossilchance
    {12, CurveKind::Straight,      0,     0.1},  // dinochance
    {13, CurveKind::Straight,      0,     0.1},  // mysticchance
    {14, CurveKind::Straight,      0,     1},    // gemammount
    {19, CurveKind::Growth,        1.15,  0},    // piggybank
    {20, CurveKind::Growth,        1.18,  0},    // offlineincome
    {21, CurveKind::Straight,      0,     2},    // offlineduration
    {22, CurveKind::Straight,      0,     2},    // none
    {36, CurveKind::Straight,      0,     1},    // bonemaxvalue
    {37, CurveKind::Straight,      0,     1},    // boneminvalue
    {38, CurveKind::RoundedGrowth, 1.005, 1},    // minclickpower
    {40, CurveKind::Straight,      0,     2},    // none
    {41, CurveKind::Straight,      0,     0.05}, // none
    {44, CurveKind::Straight,      0,     0.1},  // goldcritammount
    {45, CurveKind::Straight,      0,     0.01}, // rareeggchance
}};
// clang-format on

constexpr bool curvesInIndexOrder() {
    for (std::size_t i = 1; i < kUpgradeCurves.size(); ++i)
        if (kUpgradeCurves[i - 1].index >= kUpgradeCurves[i].index) return false;
    return kUpgradeCurves.back().index < kUpgradeCount;
}
static_assert(curvesInIndexOrder(), "one curve per upgrade, in index order, each with a stored level");

// ---------------------------------------------------------------- the shop's cards

enum class Currency { Gold, Gems };

// How the value text reads once the level has reached the maximum.
enum class AtMax {
    Same,          // as below the maximum
    NowOnly,       // maxBefore, now, maxAfter
    GemChanceLevel // maxBefore, upgradeValue6 of the level, maxAfter
};

struct UpgradeCard {
    int index;
    std::string_view title; // followed by the level
    std::string_view description;
    double factor; // price = base cost × factor^level, rounded up
    double baseCost;
    int maxLevel;
    Currency currency;
    // Below the maximum the value text is: before, now, between, next, after.
    std::string_view before, between, after;
    AtMax atMax;
    std::string_view maxBefore, maxAfter;
};

// clang-format off
inline constexpr std::array<UpgradeCard, 14> kUpgradeCards{{
    { 0, "Clickpower Lv", "Increase max. Clickpower",
      1.27, 10, 100000, Currency::Gold, "", "CP -> ", "CP", AtMax::Same, "", ""},
    { 1, "Autoclicker Power Lv", "Increase max. Clickpower of the Autoclicker",
      1.28, 15, 100000, Currency::Gold, "", "ACP -> ", "ACP", AtMax::Same, "", ""},
    { 2, "Autoclicker Interval Lv", "Increase Speed of the Autoclicker",
      2, 50, 5, Currency::Gems, "-", "sec -> -", "sec", AtMax::NowOnly, "-", "sec"},
    { 3, "Double Dino Hatch Lv", "Increase chance of Double Hatch",
      1.3, 150, 100, Currency::Gold, "", "% -> ", "%", AtMax::Same, "", ""},
    { 4, "Triple Dino Hatch Lv", "Increase chance of Triple Hatch",
      2, 25, 10, Currency::Gems, "", "% -> ", "%", AtMax::NowOnly, "", "%"},
    { 5, "Gold Dropammount Lv", "Increase Golddrop on Egghatch",
      1.25, 15, 100000, Currency::Gold, "+", "% -> +", "%", AtMax::Same, "", ""},
    { 6, "Gem Dropchance Lv", "Increase chance getting Gems on Egghatch",
      2, 100, 10, Currency::Gems, "", "% -> ", "%", AtMax::GemChanceLevel, "", "%"},
    { 7, "Critical Chance Lv", "Increase chance getting Critical Clicks",
      1.35, 10, 100, Currency::Gold, "", "% -> ", "%", AtMax::Same, "", ""},
    { 8, "Critical Ammount Lv", "Increase Critical Hit Damage",
      1.28, 10, 100000, Currency::Gold, "+", "% -> +", "%", AtMax::Same, "", ""},
    { 9, "Reduce Clicks Lv", "Reduce Eggsize",
      1.33, 10, 100, Currency::Gold, "", "% -> ", "%", AtMax::Same, "", ""},
    {12, "Dino Droprate Lv", "Increase Dino Droprate",
      1.25, 10, 100, Currency::Gold, "", "% -> ", "%", AtMax::Same, "", ""},
    {19, "Piggybank Lv", "Increase Income of Piggybank",
      1.25, 10, 100000, Currency::Gold, "", "g/sec -> ", "g/sec", AtMax::Same, "", ""},
    {20, "Offline Income Lv", "Increase Income while you are away",
      1.25, 10, 100000, Currency::Gold, "", "g/min -> ", "g/min", AtMax::Same, "", ""},
    {21, "Offline Income Duration Lv", "Increase the duration you gain gold when offline",
      1.25, 15, 100000, Currency::Gold, "", "min -> ", "min", AtMax::Same, "", ""},
}};
// clang-format on

// Each card sells an upgrade of the shop lists, in the currency of its list, and each upgrade
// of the lists has exactly one card.
constexpr bool cardsMatchShopLists() {
    auto count = [](int index, Currency currency) {
        int n = 0;
        for (const auto& c : kUpgradeCards)
            if (c.index == index && c.currency == currency) ++n;
        return n;
    };
    for (int index : kStandardUpgrades)
        if (count(index, Currency::Gold) != 1) return false;
    for (int index : kPremiumUpgrades)
        if (count(index, Currency::Gems) != 1) return false;
    return kUpgradeCards.size() == kStandardUpgrades.size() + kPremiumUpgrades.size();
}
static_assert(cardsMatchShopLists(), "one card per upgrade of the shop lists, in its list's currency");

// The card of an upgrade, or nullptr for an upgrade the shop does not sell.
const UpgradeCard* upgradeCard(const StatRules& rules, int index);
const UpgradeCard* upgradeCard(int index);

// The card's value text at the stored level: what the upgrade gives now and at the next
// level, or the shorter form some cards use at their maximum. Empty for an upgrade without a card.
std::string upgradeValueText(SaveStore& store, const StatRules& rules, int index);
std::string upgradeValueText(SaveStore& store, int index);

// The price of the next level: base cost × factor^level, rounded up to a whole number;
// 0 for an upgrade without a card.
double upgradePrice(const StatRules& rules, int index, double level);
double upgradePrice(int index, double level);

} // namespace clutch
