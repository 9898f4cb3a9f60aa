// The button from the prestige dinos list back to the dinos list.
#pragma once

#include "dinos/DinoList.h"

namespace clutch {

class oDinosButtonDinos final : public DinosButton {
    CLUTCH_ENTITY(oDinosButtonDinos)
  public:
    void tap(double x, double y) override;
};

} // namespace clutch
