// The price a purchase spent, floating up from where the price stood as the egg's value popup
// does, in the currency's colour, fading as it rises; it then removes itself. With reduced
// motion it fades where it stands.
#pragma once

#include "platform/Entity.h"

#include <string>

namespace clutch {

class PricePopup final : public Entity {
    CLUTCH_ENTITY(PricePopup)
  public:
    static constexpr int kLifeSteps = 45;
    static constexpr double kRise = 1.5; // px per step

    std::string text;
    int life = kLifeSteps; // steps left

    void create() override;
    void step() override;
    void draw(Canvas& c) override;
};

} // namespace clutch
