#include "dinos/Collection.h"

#include "platform/Rounding.h"
#include "state/GameState.h"
#include "stats/Catalogue.h"
#include "stats/Formulas.h"
#include "stats/Levels.h"

#include <array>
#include <cstddef>

namespace clutch {

double prestigeLevelNeeded(double prestigeCount) {
    return kPrestigeBaseLevel + prestigeCount;
}

bool dinoPrestigeReady(double count, double prestigeCount) {
    return dinoLevel(count) >= prestigeLevelNeeded(prestigeCount);
}

double dinoCopyPoints(int species, double count, double boost) {
    return roundNearest(dinoPoints(species) * count * boost);
}

double dinoPrestigePoints(int species, double prestigeCount, double boost) {
    return roundNearest(dinoPoints(species) * prestigeCount * kPrestigePointsFactor * boost);
}

double TotalPoints(SaveStore& store, const GameState& gs) {
    // The multiplier depends on the rarity alone: work it out once per rarity, not per species.
    // Index 0 serves the entries past the catalogue (a longer stored list), which have none.
    std::array<double, kRarityLegendary + 1> boost{};
    for (int r = 0; r <= kRarityLegendary; ++r) boost[static_cast<std::size_t>(r)] = pointboost(store, gs, r);
    auto boostOf = [&](int species) { return boost[static_cast<std::size_t>(dinoRarity(species))]; };

    double total = 0;
    for (std::size_t i = 0; i < gs.dinolist.size(); ++i) {
        const int species = static_cast<int>(i);
        total += dinoCopyPoints(species, gs.dinolist[i], boostOf(species));
    }
    for (std::size_t i = 0; i < gs.dinoprestige.size(); ++i) {
        const int species = static_cast<int>(i);
        total += dinoPrestigePoints(species, gs.dinoprestige[i], boostOf(species));
    }
    return total;
}

} // namespace clutch
