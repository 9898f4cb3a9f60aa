// The dinosaur catalogue: the 31 species (name, rarity, base points, ability with its value
// per level, prestige ability with its value per level) and the abilities they carry
// (description and the sign and unit of the value text), plus the texts every dinosaur card
// shows. Pure lookup: nothing here is stored or changes during play.
#pragma once

#include "state/Species.h"
#include "stats/StatIndex.h"

#include <array>
#include <string>
#include <string_view>

namespace clutch {

constexpr int kRarityCommon = 1;
constexpr int kRarityRare = 2;
constexpr int kRarityEpic = 3;
constexpr int kRarityLegendary = 4;

constexpr int kNoAbility = -1;
constexpr int kAbilityCount = 53; // abilities 0-52 have a row; every other index reads as none
// Abilities are numbered by the stat they raise (stats/StatIndex.h); the species and ability
// tables below give them by number.

struct SpeciesRow {
    int species;
    std::string_view name;
    int rarity;
    int points; // base points per copy
    int ability;
    double valuePerLevel;
    int prestigeAbility;
    double prestigeValuePerLevel;
};

// clang-format off
inline constexpr std::array<SpeciesRow, kSpeciesCount> kSpecies{{
    // species, name,             rarity,           points, ability, per level, prestige, per level
    { 0, "Lystrosaurus",       kRarityCommon,    100,  22,  10,    24,  0.1},
    { 1, "Apatosaurus",        kRarityCommon,    100,  23,  10,    25,  0.5},
    { 2, "Curythosaurus",      kRarityCommon,    100,   5,   5,    26,  0.1},
    { 3, "Carbonemys",         kRarityCommon,    100,   8,   5,    27,  1.5},
    { 4, "Dinogorgon",         kRarityCommon,    100,  19,  10,    33,  5},
    { 5, "Parasaurus",         kRarityCommon,    100,  15,   5,    29,  0.025},
    { 6, "Iguanodon",          kRarityCommon,    100,  20,  25,    34,  0.25},
    { 7, "Kentrosaurus",       kRarityCommon,    100,  21,   5,    35,  0.5},
    { 8, "Chasmosaurus",       kRarityCommon,    100,  22,  10,    27,  1},
    { 9, "Tapejara",           kRarityCommon,    100,  23,  10,    25,  1},
    {10, "Dilophosaurus",      kRarityCommon,    100,  -1,  25,    -1,  2.5},
    {11, "Compy",              kRarityCommon,    100,  -1,   1,    -1,  0.1},
    {12, "Gallimimus",         kRarityCommon,    100,  -1,   0.25, -1,  0.025},
    {13, "Troodon",            kRarityCommon,    100,  -1, 150,    -1, 15},
    {14, "Gallimimus",         kRarityCommon,    100,  -1,   1,    -1,  0.1},
    {15, "Diplodocus",         kRarityRare,      200,  14,   1,    29,  5},
    {16, "Pachy",              kRarityRare,      200,   8,  25,    27,  1},
    {17, "Pterodactyl",        kRarityRare,      200,  16,   5,    35,  1},
    {18, "Spinosaurus",        kRarityRare,      200,  20,  10,    34,  7.5},
    {19, "Baryonyx",           kRarityRare,      200,  19,  20,    33,  2},
    {20, "Metriacanthosaurus", kRarityRare,      200,  22,  25,    24, 10},
    {21, "Ceratosaurus",       kRarityRare,      200,  23,  25,    25, 12},
    {22, "Velociaptor",        kRarityRare,      200,  -1, 100,    -1, 10},
    {23, "Carnotaurus",        kRarityEpic,      500,  40,   2,    42,  0},
    {24, "Mosasaurus",         kRarityEpic,      500,  17,   5,    31,  0},
    {25, "Stegosaurus",        kRarityEpic,      500,  44,  50,    55,  0},
    {26, "Triceratops",        kRarityEpic,      500,  -1, 100,    -1,  0},
    {27, "Ankylosaurus",       kRarityEpic,      500,  -1, 100,    -1,  0},
    {28, "Dracorex",           kRarityLegendary, 1000, -1, 100,    -1,  0},
    {29, "Brontosaurus",       kRarityLegendary, 1000, 38,  15,    39,  0},
    {30, "T-Rex",              kRarityLegendary, 1000, 46,  15,    47,  0},
}};
// clang-format on

struct AbilityRow {
    int ability;
    std::string_view description;
    std::string_view prefix; // the sign before the number
    std::string_view suffix; // the unit after it, leading blank included where it has one
};

// clang-format off
inline constexpr std::array<AbilityRow, kAbilityCount> kAbilities{{
    { 0, "Increase max. clickpower",                          "+", "CP"},
    { 1, "Increase max. autoclickpower",                      "+", "ACP"},
    { 2, "Increase Autoclickerspeed",                         "-", " sec"},
    { 3, "Increase Double Hatch chance",                      "+", "%"},
    { 4, "Increase Triple Hatch chance",                      "-", "%"},
    { 5, "Increase Golddropammount from eggs",                "+", "%"},
    { 6, "Increase chance to get Gems from eggs",             "+", "%"},
    { 7, "Increases the critical hit chance",                 "+", "%"},
    { 8, "Increase critical damage",                          "+", "%"},
    { 9, "Reduce Eggsize",                                    "-", "%"},
    {10, "Increase the value of all dinosaurs",               "+", "%"},
    {11, "Increase the fossil drop chance",                   "+", "%"},
    {12, "Increase the dino drop chance",                     "+", "%"},
    {13, "Increase the mystic drop chance",                   "+", "%"},
    {14, "Increase the max Gemdrop size",                     "+", " Gems"},
    {15, "Increase the value of common dinosaurs",            "+", "%"},
    {16, "Increase the value of rare dinosaurs",              "+", "%"},
    {17, "Increase the value of epic dinosaurs",              "+", "%"},
    {18, "Increase the value of legendary dinosaurs",         "+", "%"},
    {19, "Increase the income from the piggybank",            "+", " g/s"},
    {20, "Increase your offline income",                      "+", " g/m"},
    {21, "Increase the duration you gain gold offline",       "+", " min"},
    {22, "Increase max. clickpower",                          "+", "%"},
    {23, "Increase max. autoclickpower",                      "+", "%"},
    {24, "Increase max. clickpower per dino",                 "+", "CP/D"},
    {25, "Increase max. autoclickpower per dino",             "+", "ACP/D"},
    {26, "Increase Golddropammount per dino",                 "+", "%/D"},
    {27, "Increase Critical Multiplier per dino",             "+", "%/D"},
    {28, "Increase the value of all dinos per dino",          "+", "%/D"},
    {29, "Increase the value of common dinos per dino",       "+", "%/D"},
    {30, "Increase the value of rare dinos per dino",         "+", "%/D"},
    {31, "Increase the value of epic dinos per dino",         "+", "%/D"},
    {32, "Increase the value of legendary dinos per dino",    "+", "%/D"},
    {33, "Increase income from the piggybank per dino",       "+", "%/D"},
    {34, "Increase offline income per dino",                  "+", "g/D"},
    {35, "Increase duration you gain gold offline per dino",  "+", "min/D"},
    {36, "Increase the max ammount of bones you can find",    "+", " max Bones"},
    {37, "Increase the min ammount of bones you can find",    "+", " min Bones"},
    {38, "Increase the min clickpower",                       "+", "%"},
    {39, "Increase the min clickpower per dino",              "+", "%/D"},
    {40, "increase the duration of the Rage mode",            "+", "s"},
    {41, "Increase the multiplier of the Rage mode",          "+", "%"},
    {42, "increase the duration of the rage mode per dino",   "+", "s/D"},
    {43, "Increase the multiplier of the rage mode per dino", "+", "%/D"},
    {44, "increase the goldcrit multiplier",                  "+", "%"},
    {45, "increase the chance to get rare eggs",              "+", "%"},
    {46, "increase the autoclickpower",                       "+", "%"},
    {47, "increase the autoclickpower der dino",              "+", "%/D"},
    {48, "Increase the golddrop Critchance",                  "+", "%"},
    {49, "Soon",                                              "+", ""},
    {50, "Soon",                                              "+", ""},
    {51, "Soon",                                              "+", ""},
    {52, "No ability",                                        "+", ""},
}};
// clang-format on

// Every row sits at its own index. A missing row would leave a zero row at the end of its
// array, so this also checks that each table has one row per entry.
constexpr bool catalogueRowsInIndexOrder() {
    for (int i = 0; i < kSpeciesCount; ++i)
        if (kSpecies[static_cast<std::size_t>(i)].species != i) return false;
    for (int i = 0; i < kAbilityCount; ++i)
        if (kAbilities[static_cast<std::size_t>(i)].ability != i) return false;
    return true;
}
static_assert(catalogueRowsInIndexOrder(), "one row per species and per ability, in index order");

struct StatRules;

// Lookups by species index 0-30, in the species table of the rules given (World::economy),
// or without rules in the table above. An index outside that range does not occur in play;
// it reads as an empty name, rarity 0, no points and no ability.
std::string_view dinoName(int species);
int dinoRarity(int species);
int dinoPoints(const StatRules& rules, int species);
int dinoPoints(int species);
int dinoAbilityAssign(const StatRules& rules, int species);
int dinoAbilityAssign(int species);
int dinoAbilityAssignPrestige(const StatRules& rules, int species);
int dinoAbilityAssignPrestige(int species);

// Value per level × the level of the count: no rounding.
double dinoValues(const StatRules& rules, int species, double count);
double dinoValues(int species, double count);
// Prestige value per level × the level of the prestige count (1-2 prestiges are level 1).
double dinoValuesPrestige(const StatRules& rules, int species, double prestigeCount);
double dinoValuesPrestige(int species, double prestigeCount);

// The name, " Lv" and the level of the count ("Lystrosaurus Lv3" for 6 copies).
std::string dinoTitle(int species, double count);
// The ability's description; "No ability" for -1 and for every index without a row.
std::string_view dinoDesc(int ability);
// Sign, number text and unit ("+30%", "+0 g/m"); empty for -1 and every index from 53 up.
std::string dinoValuetext(int ability, double value);

} // namespace clutch
