/*
 * Fills the list with cards for the species whose dinolist count is above zero and gives each a
 * pointer back to this controller, the way to levelSeen. Only rises go on from there to the
 * achievement.
 */
#include "dinos/oDinosMain.h"

#include "achievements/Achievements.h"
#include "achievements/Progress.h"
#include "dinos/Grant.h"
#include "dinos/oDino.h"
#include "dinos/oDinosButtonPrestige.h"
#include "platform/Stage.h"
#include "state/Flock.h"

#include <algorithm>
#include <cstddef>

namespace clutch {

void oDinosMain::create() {
    highestlevel = 0;
    open();
}

void oDinosMain::placeCards() {
    Stage& w = world();
    const Flock& flock = Flock::of(w);
    const LevelUps* marks = w.findPart<LevelUps>();
    int k = 0;
    for (int s = 0; s < kSpeciesCount && static_cast<std::size_t>(s) < flock.dinolist.size(); ++s) {
        if (flock.dinolist[static_cast<std::size_t>(s)] <= 0) continue;
        // k advances for owned species only, so no gaps appear: owning species 0 and 4 uses
        // startFor(0) and startFor(1).
        auto& card = w.create<oDino>(0, oDino::startFor(k++), oDino::kCardLayer);
        card.species = s;
        card.list = this;
        card.main = this;
        if (marks)
            card.badge = std::find(marks->newdinolist.begin(), marks->newdinolist.end(), s) !=
                         marks->newdinolist.end();
    }
}

void oDinosMain::placeButton() {
    world().create<oDinosButtonPrestige>(kButtonX, kButtonY, layer + 1);
}

void oDinosMain::levelSeen(int level) {
    // Levels 3, 5, 4 set the counter to 3, then 5.
    if (level <= highestlevel) return;
    highestlevel = level;
    setachievement(world(), kGroupDinoLevel, level);
}

} // namespace clutch
