// What the collection is worth and when a species may be prestiged: the points of a species'
// copies and of its prestiges, the total the score server ranks players by, and the level a
// species must reach before its next prestige is offered.
#pragma once

namespace clutch {

class SaveStore;
struct CollectionRules;
struct DinoRules;
struct GameState;
struct StatRules;

// Every function here reads the rules given (World::economy), or without them the game's own.

// The level a species with this many prestiges needs for its next one: 6 + prestige count.
double prestigeLevelNeeded(const DinoRules& rules, double prestigeCount);
double prestigeLevelNeeded(double prestigeCount);

// The species is prestige-ready when the level of its copies is at least the level needed.
bool dinoPrestigeReady(const DinoRules& rules, double count, double prestigeCount);
bool dinoPrestigeReady(double count, double prestigeCount);

// round(base points × count × boost): what a species' copies are worth.
double dinoCopyPoints(const StatRules& rules, int species, double count, double boost);
double dinoCopyPoints(int species, double count, double boost);

// round(base points × prestige count × 100 × boost): what a species' prestiges are worth.
double dinoPrestigePoints(const CollectionRules& rules, int species, double prestigeCount, double boost);
double dinoPrestigePoints(int species, double prestigeCount, double boost);

// The points of every entry of `dinolist` and of `dinoprestige`, each term rounded by itself
// before it is added, with the point multiplier `pointboost` of each species' rarity.
double TotalPoints(SaveStore& store, const GameState& gs, const CollectionRules& rules);
double TotalPoints(SaveStore& store, const GameState& gs);

} // namespace clutch
