/*
 * On creation, hands the gold upgrades, in shop order, to the inherited build().
 */
#include "stats/oUpgradesMain.h"

#include "stats/Upgrades.h"

namespace clutch {

void oUpgradesMain::create() {
    build(kStandardUpgrades);
}

} // namespace clutch
