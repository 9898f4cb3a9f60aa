// The game's global values: one set per run, made by the start-up load and living until the
// game restarts. They are the only copies in memory of the save keys they come from; the
// upgrade levels and the achievement table have no copy here and are read afresh from the
// save store by their owners. The World owns one GameState; nothing else keeps globals.
#pragma once

#include "state/PlayerSettings.h"
#include "state/Species.h"

#include <string>
#include <vector>

namespace clutch {

struct GameState {
    double gold = 100;
    double gems = 200;
    double bones = 0;
    double eggclicks = 10;
    double eggclicksleft = 10; // always whole
    std::vector<double> dinolist = std::vector<double>(kSpeciesCount, 0.0);
    std::vector<double> dinoprestige = std::vector<double>(kSpeciesCount, 0.0);
    std::string username;
    std::string pid;
    double clickpower = 1;
    int selected = kNoSpecies; // species picked for prestige; never stored
    bool loaded = false;       // the start-up load has run in this run
    PlayerSettings prefs;      // from "settings.ini", read by the start-up load
};

} // namespace clutch
