// The collection card: one species the player owns, with its level, its ability and what its
// copies are worth, a bar towards the next level and the copies owned. Once the species has
// reached the level for its next prestige, the card turns into a prestige offer whose right
// part leads to the prestige screen. A badge marks a species whose level rose since the list
// was last opened; a tap on the card's left part clears it.
#pragma once

#include "ui/DinoCard.h"

namespace clutch {

class oDinosMain;

class oDino final : public DinoCard {
    CLUTCH_ENTITY(oDino)
  public:
    static constexpr double kBarWidth = 180; // 1.8 px per percent of the level's progress

    double count = 0;         // copies owned
    double prestigecount = 0; // prestiges made
    int level = 0;
    double levelpercent = 0; // progress towards the next level, unrounded
    bool prestigeready = false;
    bool badge = false;
    oDinosMain* main = nullptr;

    void tap(double x, double y) override;
    void draw(Canvas& c) override;

  private:
    void firstStep() override;
};

} // namespace clutch
