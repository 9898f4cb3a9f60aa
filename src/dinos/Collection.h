// What the collection is worth and when a species may be prestiged: the points of a species'
// copies and of its prestiges, the total the score server ranks players by, and the level a
// species must reach before its next prestige is offered.
#pragma once

namespace clutch {

class SaveStore;
struct GameState;

// The first prestige of a species is offered at level 6; each prestige asks one level more.
constexpr int kPrestigeBaseLevel = 6;
// One prestige is worth as many points as a hundred copies.
constexpr double kPrestigePointsFactor = 100;

// The level a species with this many prestiges needs for its next one: 6 + prestige count.
double prestigeLevelNeeded(double prestigeCount);

// The species is prestige-ready when the level of its copies is at least the level needed.
bool dinoPrestigeReady(double count, double prestigeCount);

// round(base points × count × boost): what a species' copies are worth.
double dinoCopyPoints(int species, double count, double boost);

// round(base points × prestige count × 100 × boost): what a species' prestiges are worth.
double dinoPrestigePoints(int species, double prestigeCount, double boost);

// The points of every entry of `dinolist` and of `dinoprestige`, each term rounded by itself
// before it is added, with the point multiplier `pointboost` of each species' rarity.
double TotalPoints(SaveStore& store, const GameState& gs);

} // namespace clutch
