// The button from the dinos list to the prestige dinos list. It is usable only once the
// player has made a first prestige; before that it shows its unusable look and a tap on it
// does nothing.
#pragma once

#include "dinos/DinoList.h"

namespace clutch {

class oDinosButtonPrestige final : public DinosButton {
    CLUTCH_ENTITY(oDinosButtonPrestige)
  public:
    bool usable = false;

    void create() override;
    void tap(double x, double y) override;
};

} // namespace clutch
