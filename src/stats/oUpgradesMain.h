// The standard shop (the upgrades screen): the upgrades bought with gold, which a prestige
// sets back to level 0. It owns their cards and the list's scroll.
#pragma once

#include "stats/UpgradeList.h"

namespace clutch {

class oUpgradesMain final : public UpgradeList {
    CLUTCH_ENTITY(oUpgradesMain)
  public:
    void create() override;
};

} // namespace clutch
