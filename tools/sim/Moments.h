// The moments a designer asks about, seed by seed: the first rare, epic and legendary
// dinosaur, the first prestige, each egg size by powers of ten, each achievement.
#pragma once

#include "Sim.h"

#include <string>
#include <vector>

namespace clutch::sim {

struct Moment {
    std::string name;
    std::vector<double> hours; // per seed, in the order of the runs; NaN where it did not come
};

// Every moment that came in at least one of the runs, in a fixed order (rarities, prestige,
// egg sizes, achievements by index).
std::vector<Moment> keyMoments(const std::vector<Result>& runs);

} // namespace clutch::sim
