// How many species of dinosaur there are, and the number that stands for none.
#pragma once

namespace clutch {

constexpr int kSpeciesCount = 31;
constexpr int kNoSpecies = -1;

} // namespace clutch
