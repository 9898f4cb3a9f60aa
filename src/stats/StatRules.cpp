/*
 * Bundles the two rule sets the formulas read; FormulaRules holds references, so what they refer
 * to must outlive it.
 */
#include "stats/StatRules.h"

#include "achievements/Achievements.h"
#include "platform/Stage.h"

namespace clutch {

const StatRules kGameStatRules{};

namespace {
const AchievementRules kGameAchievements{};
} // namespace

FormulaRules formulaRules(const Stage& w) {
    return {w.economy<StatRules>(), w.economy<AchievementRules>()};
}

FormulaRules gameFormulaRules() {
    return {kGameStatRules, kGameAchievements};
}

} // namespace clutch
