// Dinosaur levels and ability totals. A species climbs one level per "step" of copies, each
// level costing one copy more than the one before (level L at 1 + 2 + ... + L copies); the
// same level function serves for prestige counts. The totals add up the ability values of all
// species sharing an ability: this is how the dinosaurs feed the stat formulas. Nothing here
// is cached: every call reads the lists as they are at that moment.
#pragma once

#include "state/Species.h"

namespace clutch {

struct GameState;
struct StatRules;

// The largest L with 1 + 2 + ... + L <= count; 0 for a count of 0 or less.
int dinoLevel(double count);

// How far the count has come from its level's mark towards the next one, in percent:
// 0 or more and below 100, not rounded (callers round where they show a whole number).
double dinoLevelpercent(double count);

// The summed ability value of every owned species whose ability is `ability`.
double AbilityValuetotal(const StatRules& rules, const GameState& gs, int ability);
double AbilityValuetotal(const GameState& gs, int ability); // by the game's own species table

// The summed prestige ability value of every prestiged species whose prestige ability is
// `ability`.
double AbilityValuetotalPrestige(const StatRules& rules, const GameState& gs, int ability);
double AbilityValuetotalPrestige(const GameState& gs, int ability);

} // namespace clutch
