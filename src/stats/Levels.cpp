#include "stats/Levels.h"

#include "state/GameState.h"
#include "stats/Catalogue.h"
#include "stats/StatRules.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace clutch {

namespace {
// Counts the game reaches are walked from level 0. A count beyond this (only a damaged or
// edited save has one) starts the same walk a few levels below a square-root estimate, from a
// triangular count that is exact, so the result is just as exact and nothing hangs.
constexpr double kWalkFromZeroUpTo = 1e6;
constexpr double kLevelsBelowEstimate = 2;
// Beyond 2^52 doubles no longer hold every whole number: no walk can be exact there.
constexpr double kExactCounts = 4503599627370496.0;

double triangular(double level) {
    return level * (level + 1) / 2;
}

double walkStart(double count) {
    if (count <= kWalkFromZeroUpTo) return 0;
    const double estimate = std::floor((std::sqrt(8 * count + 1) - 1) / 2);
    return std::max(0.0, estimate - kLevelsBelowEstimate);
}
} // namespace

int dinoLevel(double count) {
    if (!(count > 0)) return 0;
    if (count >= kExactCounts) {
        const double estimate = std::floor((std::sqrt(8 * count + 1) - 1) / 2);
        return static_cast<int>(std::min(estimate, static_cast<double>(std::numeric_limits<int>::max())));
    }
    // Walked one level at a time on purpose: a square-root closed form can land just below a
    // triangular count and give one level too few.
    const double start = walkStart(count);
    double remainder = count - triangular(start);
    double step = start + 1;
    int level = static_cast<int>(start);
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
    if (!(count > 0) || count >= kExactCounts) return 0;
    const double start = walkStart(count);
    double low = triangular(start);      // the last triangular count at or below `count`
    double high = triangular(start + 1); // the first one above it
    double nextStep = start + 2;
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
    return AbilityValuetotal(kGameStatRules, gs, ability);
}

double AbilityValuetotalPrestige(const GameState& gs, int ability) {
    return AbilityValuetotalPrestige(kGameStatRules, gs, ability);
}

double AbilityValuetotal(const StatRules& rules, const GameState& gs, int ability) {
    if (ability < 0) return 0; // "no ability" is not an ability anybody sums
    double total = 0;
    for (int species = 0; species < kSpeciesCount; ++species)
        if (dinoAbilityAssign(rules, species) == ability)
            total += dinoValues(rules, species, countOf(gs.dinolist, species));
    return total;
}

double AbilityValuetotalPrestige(const StatRules& rules, const GameState& gs, int ability) {
    if (ability < 0) return 0;
    double total = 0;
    for (int species = 0; species < kSpeciesCount; ++species)
        if (dinoAbilityAssignPrestige(rules, species) == ability)
            total += dinoValuesPrestige(rules, species, countOf(gs.dinoprestige, species));
    return total;
}

} // namespace clutch
