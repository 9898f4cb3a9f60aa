// The gem popup: the gems a hatch paid, on a gem that drifts upward with a jitter, speeding
// up, shrinking to half size and fading out over 100 steps.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class oGemreward final : public Entity {
    CLUTCH_ENTITY(oGemreward)
  public:
    double value = 0;

    void create() override;
    void step() override;
    void draw(Canvas& c) override;
};

} // namespace clutch
