#include "prestige/Prestige.h"

#include "platform/Stage.h"
#include "state/Flock.h"
#include "state/Saturate.h"
#include "state/SaveFiles.h"
#include "stats/StatRules.h"
#include "stats/Upgrades.h"
#include "ui/Sounds.h"

#include <cstddef>

namespace clutch {

void prestige(Stage& w) {
    Flock& flock = Flock::of(w);
    if (flock.selected < 0) return; // only a card sets it, so only a stray touch gets here without one
    const auto species = static_cast<std::size_t>(flock.selected);
    if (flock.dinoprestige.size() <= species) flock.dinoprestige.resize(species + 1, 0.0);
    flock.dinoprestige[species] = std::min(flock.dinoprestige[species] + 1, kLargestCount);
    resetStandardUpgrades(w.store(), w.economy<StatRules>());
    playSound(w, Sfx::Prestige);
    prestigeWipe(w);
}

} // namespace clutch
