/*
 * On creation, hands the gem upgrades, in shop order, to the inherited build().
 */
#include "stats/oUpgradesMainPersistent.h"

#include "stats/Upgrades.h"

namespace clutch {

void oUpgradesMainPersistent::create() {
    build(kPremiumUpgrades);
}

} // namespace clutch
