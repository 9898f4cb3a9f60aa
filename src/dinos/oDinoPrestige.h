// The prestige card: one species the player has prestiged, with the level of its prestige
// count, its prestige ability and what its prestiges are worth. Its right part leads to the
// prestige screen whatever the species' level, so a species can be prestiged again from here.
#pragma once

#include "ui/DinoCard.h"

namespace clutch {

class oDinoPrestige final : public DinoCard {
    CLUTCH_ENTITY(oDinoPrestige)
  public:
    double prestigecount = 0;

    void tap(double x, double y) override;
    void draw(Canvas& c) override;

  private:
    void firstStep() override;
};

} // namespace clutch
