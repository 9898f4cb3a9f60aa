// A coin of a piggybank collect: thrown in a random direction, pulled upward, spinning and
// fading, gone once above the top edge or faded out.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class oRewardswimming final : public Entity {
    CLUTCH_ENTITY(oRewardswimming)
  public:
    static constexpr double kPull = 0.15; // px per step per step, straight up
    double spin = 0;                      // whole degrees per step

    void create() override;
    void step() override;
};

} // namespace clutch
