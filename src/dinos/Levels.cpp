#include "dinos/Levels.h"

#include "dinos/Catalogue.h"

#include <cstddef>

namespace clutch {

int dinoLevel(double count) {
    // Walked one level at a time on purpose: a square-root closed form can land just below a
    // triangular count and give one level too few.
    double remainder = count;
    double step = 1;
    int level = 0;
    while (remainder > 0) {
        remainder -= step;
        step += 1;
        if (remainder >= 0) ++level;
    }
    return level;
}

namespace {
constexpr double kWholeLevel = 100; // percent of the way from one level's mark to the next
} // namespace

double dinoLevelpercent(double count) {
    if (count <= 0) return 0;
    double low = 0;  // the last triangular count at or below `count`
    double high = 1; // the first one above it
    double nextStep = 2;
    while (high <= count) {
        low = high;
        high += nextStep;
        nextStep += 1;
    }
    return kWholeLevel / (high - low) * (count - low);
}

namespace {
// Entry i of a dinosaur list; a list shorter than the species count reads 0 past its end.
double countOf(const std::vector<double>& list, int species) {
    return static_cast<std::size_t>(species) < list.size() ? list[static_cast<std::size_t>(species)] : 0.0;
}
} // namespace

double AbilityValuetotal(const GameState& gs, int ability) {
    if (ability < 0) return 0; // "no ability" is not an ability anybody sums
    double total = 0;
    for (int species = 0; species < kSpeciesCount; ++species)
        if (dinoAbilityAssign(species) == ability)
            total += dinoValues(species, countOf(gs.dinolist, species));
    return total;
}

double AbilityValuetotalPrestige(const GameState& gs, int ability) {
    if (ability < 0) return 0;
    double total = 0;
    for (int species = 0; species < kSpeciesCount; ++species)
        if (dinoAbilityAssignPrestige(species) == ability)
            total += dinoValuesPrestige(species, countOf(gs.dinoprestige, species));
    return total;
}

} // namespace clutch
