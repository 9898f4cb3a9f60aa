// The stats room's rule numbers as a World plays them (World::economy): the species table,
// the upgrade curves and cards, and the values every stat starts from before upgrades,
// dinosaurs and achievements add to it. The defaults are the game's own tables and values;
// only a tool (the simulator) gives a World a changed copy.
#pragma once

#include "stats/Catalogue.h"
#include "stats/Upgrades.h"

#include <array>

namespace clutch {

class Stage;
struct AchievementRules;

struct StatRules {
    std::array<SpeciesRow, kSpecies.size()> species = kSpecies;
    std::array<UpgradeCurveRow, kUpgradeCurves.size()> curves = kUpgradeCurves;
    std::array<UpgradeCard, kUpgradeCards.size()> cards = kUpgradeCards;

    double basePower = 1;                // every click power bound starts at 1
    double autoclickSteps = 60;          // one autoclick a second before any speed-up
    double baseCriticalMultiplier = 100; // a critical hit does at least 100 % more
    double baseGoldDrop = 100;
    double baseDinoChance = 10;
    double baseGemAmount = 1;
    double baseBoneValue = 1;
    double baseGoldCritAmount = 150;
    double goldCritChance = 5; // no upgrade, dinosaur or achievement changes it
    double baseRareEggChance = 1;
    double basePointBoost = 1;
    double basePiggybank = 1;
    double baseOfflineDuration = 120; // minutes
};

// The game's own: what a World without a changed copy plays by.
extern const StatRules kGameStatRules;

// What a stat formula reads besides its inputs: the stats' rules and the achievements' rewards.
struct FormulaRules {
    const StatRules& stats;
    const AchievementRules& achievements;
};

// The World's, and the game's own.
FormulaRules formulaRules(const Stage& w);
FormulaRules gameFormulaRules();

} // namespace clutch
