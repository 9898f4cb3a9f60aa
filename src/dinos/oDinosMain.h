// The dinos screen's controller: one collection card per species owned, in species order,
// the total points at the foot, and the button to the prestige dinos list. It also keeps the
// highest level its cards have shown on this opening, which sets the counter of the highest
// dinosaur level achievements.
#pragma once

#include "dinos/DinoList.h"

namespace clutch {

class oDinosMain final : public DinoListController {
    CLUTCH_ENTITY(oDinosMain)
  public:
    int highestlevel = 0; // on this opening of the screen

    void create() override;
    // A card has computed its level: a new highest one sets the achievement counter to it.
    void levelSeen(int level);

  protected:
    void placeCards() override;
    void placeButton() override;
};

} // namespace clutch
