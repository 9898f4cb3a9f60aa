/*
 * Lets a tap through to the prestige list only if create() found a nonzero entry in dinoprestige;
 * usable is settled there once, not at each tap.
 */
#include "dinos/oDinosButtonPrestige.h"

#include "platform/Stage.h"
#include "state/Flock.h"
#include "ui/Screens.h"

#include <algorithm>

namespace clutch {

void oDinosButtonPrestige::create() {
    DinosButton::create();
    const auto& prestige = Flock::of(world()).dinoprestige;
    usable = std::any_of(prestige.begin(), prestige.end(), [](double p) { return p != 0; });
    subimage = usable ? kUsableLook : kUnusableLook;
}

void oDinosButtonPrestige::tap(double, double) {
    if (usable) world().switchScreen(screens::kDinosPrestige);
}

} // namespace clutch
