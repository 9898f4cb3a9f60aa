#include "app/Game.h"

#include "egg/oEgg.h"
#include "startup/oInitialize.h"
#include "state/SaveFiles.h"
#include "ui/Screens.h"
#include "ui/oBackdrop.h"

namespace clutch {

namespace {
void backdrop(World& w) { w.create<oBackdrop>(0, 0, oBackdrop::kLayer); }

// The egg, and everything it creates, exists once per run from the first showing of the egg
// screen until the game restarts.
void ensureEgg(World& w) {
    if (!w.find<oEgg>()) w.create<oEgg>(w.width() / 2, oEgg::kHomeY, 0);
}
} // namespace

ScreenTable makeScreenTable() {
    ScreenTable t;
    t[screens::kStart] = [](World& w) {
        backdrop(w);
        w.create<oInitialize>(0, 0, 0);
    };
    t[screens::kEgg] = [](World& w) {
        backdrop(w);
        ensureEgg(w);
    };
    for (int s : {screens::kDinos, screens::kDinosPrestige, screens::kPrestige, screens::kAchievements,
                  screens::kUpgrades, screens::kUpgradesPremium, screens::kLeaderboard}) {
        t[s] = [](World& w) { backdrop(w); };
    }
    return t;
}

void suspendGame(World& world) {
    if (world.state().loaded) save(world);
}

} // namespace clutch
