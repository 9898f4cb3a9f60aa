#include "prestige/Prestige.h"

#include "platform/Stage.h"
#include "state/GameState.h"
#include "state/Saturate.h"
#include "state/SaveFiles.h"
#include "stats/StatRules.h"
#include "stats/Upgrades.h"
#include "ui/Sounds.h"

#include <cstddef>

namespace clutch {

void prestige(Stage& w) {
    GameState& gs = w.state();
    if (gs.selected < 0) return; // only a card sets it, so only a stray touch gets here without one
    const auto species = static_cast<std::size_t>(gs.selected);
    if (gs.dinoprestige.size() <= species) gs.dinoprestige.resize(species + 1, 0.0);
    gs.dinoprestige[species] = std::min(gs.dinoprestige[species] + 1, kLargestCount);
    resetStandardUpgrades(w.store(), w.economy<StatRules>());
    playSound(w, Sfx::Prestige);
    prestigeWipe(w);
}

} // namespace clutch
