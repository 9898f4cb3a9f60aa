// The dinos room's rule numbers as a World plays them (World::economy): the odds of a grant's
// rarity pools and of a double hatch, and what a prestige asks and is worth. The defaults are
// the game's own; only a tool (the simulator) gives a World a changed copy.
#pragma once

#include "stats/StatRules.h"

namespace clutch {

class Stage;

struct DinoRules {
    // A grant draws 0 to poolDrawTop; a draw up to legendaryUpTo is legendary, up to epicUpTo
    // epic, up to rareUpTo rare, any other common. Boosted odds give legendary up to
    // boostedLegendaryUpTo, epic above.
    int poolDrawTop = 100;
    int legendaryUpTo = 1, epicUpTo = 6, rareUpTo = 40;
    int boostedLegendaryUpTo = 20;
    // The double hatch draws 0 to hatchDrawTop against the double hatch chance.
    int hatchDrawTop = 100;
    // The first prestige of a species is offered at this level; each prestige asks one more.
    double prestigeBaseLevel = 6;
    // One prestige is worth as many points as this many copies.
    double prestigePointsFactor = 100;
};

// Everything the collection's worth reads: the formulas' rules (the point boosts), the species'
// points and the prestige's worth.
struct CollectionRules {
    FormulaRules formulas;
    const DinoRules& dinos;
};

// The World's, and the game's own.
CollectionRules collectionRules(const Stage& w);
CollectionRules gameCollectionRules();

} // namespace clutch
