// The premium shop: the upgrades bought with gems, which a prestige keeps. It owns their cards
// and the list's scroll.
#pragma once

#include "stats/UpgradeList.h"

namespace clutch {

class oUpgradesMainPersistent final : public UpgradeList {
    CLUTCH_ENTITY(oUpgradesMainPersistent)
  public:
    void create() override;
};

} // namespace clutch
