/*
 * Works out points and prestige levels from copy and prestige counts. The overloads that take
 * rules do the arithmetic, and the shorter ones forward to them with the game's own rules.
 * TotalPoints joins the parts: it gets a boost for each rarity, then adds the rounded copy points
 * and prestige points over the two stored lists.
 */
#include "dinos/Collection.h"

#include "dinos/DinoRules.h"
#include "platform/Rounding.h"
#include "platform/Stage.h"
#include "state/GameState.h"
#include "stats/Catalogue.h"
#include "stats/Formulas.h"
#include "stats/Levels.h"

#include <array>
#include <cstddef>

namespace clutch {

double prestigeLevelNeeded(const DinoRules& rules, double prestigeCount) {
    // Each prestige raises the bar by one level: with a base of 6, a species with 2 prestiges
    // needs level 8.
    return rules.prestigeBaseLevel + prestigeCount;
}
double prestigeLevelNeeded(double prestigeCount) {
    return prestigeLevelNeeded(gameCollectionRules().dinos, prestigeCount);
}

bool dinoPrestigeReady(const DinoRules& rules, double count, double prestigeCount) {
    // The count is of copies, so dinoLevel turns it into a level before the comparison; reaching
    // the needed level exactly is enough.
    return dinoLevel(count) >= prestigeLevelNeeded(rules, prestigeCount);
}
bool dinoPrestigeReady(double count, double prestigeCount) {
    return dinoPrestigeReady(gameCollectionRules().dinos, count, prestigeCount);
}

double dinoCopyPoints(const StatRules& rules, int species, double count, double boost) {
    // Rounds once, after the boost: 5 points, 3 copies and a boost of 1.25 give 18.75, so 19,
    // where rounding each copy first would give 18.
    return roundNearest(dinoPoints(rules, species) * count * boost);
}
double dinoCopyPoints(int species, double count, double boost) {
    return dinoCopyPoints(kGameStatRules, species, count, boost);
}

double dinoPrestigePoints(const CollectionRules& rules, int species, double prestigeCount, double boost) {
    return roundNearest(dinoPoints(rules.formulas.stats, species) * prestigeCount *
                        rules.dinos.prestigePointsFactor * boost);
}
double dinoPrestigePoints(int species, double prestigeCount, double boost) {
    return dinoPrestigePoints(gameCollectionRules(), species, prestigeCount, boost);
}

double TotalPoints(SaveStore& store, const GameState& gs) {
    return TotalPoints(store, gs, gameCollectionRules());
}

double TotalPoints(SaveStore& store, const GameState& gs, const CollectionRules& rules) {
    // The multiplier depends on the rarity alone: work it out once per rarity, not per species.
    // Index 0 serves the entries past the catalogue (a longer stored list), which have none.
    std::array<double, kRarityLegendary + 1> boost{};
    for (int r = 0; r <= kRarityLegendary; ++r)
        boost[static_cast<std::size_t>(r)] = pointboost(store, gs, r, rules.formulas);
    // The index is not checked here, so dinoRarity has to stay within 0 to kRarityLegendary for
    // every list position.
    auto boostOf = [&](int species) { return boost[static_cast<std::size_t>(dinoRarity(species))]; };

    double total = 0;
    // Each list is walked by its own length, so the two may differ in size and an empty one adds
    // nothing.
    for (std::size_t i = 0; i < gs.dinolist.size(); ++i) {
        const int species = static_cast<int>(i);
        total += dinoCopyPoints(rules.formulas.stats, species, gs.dinolist[i], boostOf(species));
    }
    for (std::size_t i = 0; i < gs.dinoprestige.size(); ++i) {
        const int species = static_cast<int>(i);
        total += dinoPrestigePoints(rules, species, gs.dinoprestige[i], boostOf(species));
    }
    return total;
}

namespace {
const DinoRules kGameDinoRules{};
} // namespace

CollectionRules collectionRules(const Stage& w) {
    // Both halves come from the same stage, so the boosts and the prestige rules belong to one
    // economy.
    return {formulaRules(w), w.economy<DinoRules>()};
}

CollectionRules gameCollectionRules() {
    return {gameFormulaRules(), kGameDinoRules};
}

} // namespace clutch
