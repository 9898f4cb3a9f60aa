// The prestige dinos screen's controller: one prestige card per species prestiged at least
// once, in species order, the total points at the foot, and the button back to the dinos list.
#pragma once

#include "dinos/DinoList.h"

namespace clutch {

class oDinosMainPrestige final : public DinoListController {
    CLUTCH_ENTITY(oDinosMainPrestige)
  public:
    void create() override { open(); }

  protected:
    void placeCards() override;
    void placeButton() override;
};

} // namespace clutch
