// The bone: a collectable that drifts across the screen toward the egg, spinning. A press
// bursts it and adds its bones. Only the egg's bone timer makes bones, and nothing arms it.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class oBone final : public Entity {
    CLUTCH_ENTITY(oBone)
  public:
    double value = 1;
    double rs = 0; // spin, degrees per step

    void create() override;
    void step() override;
    void press(double x, double y) override;
};

} // namespace clutch
