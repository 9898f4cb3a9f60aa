// The dinosaurs the player has, part of the game's global values (state/GameState.h): how many
// of each species, each species' prestige level, and the species picked for the next prestige.
#pragma once

#include "state/Species.h"

#include <vector>

namespace clutch {

class Stage;

struct Flock {
    std::vector<double> dinolist = std::vector<double>(kSpeciesCount, 0.0);
    std::vector<double> dinoprestige = std::vector<double>(kSpeciesCount, 0.0);
    int selected = kNoSpecies; // species picked for prestige; never stored

    // The run's own (the World's global values).
    static Flock& of(Stage& w);
    static const Flock& of(const Stage& w);
};

} // namespace clutch
