// The calm stand-in for an effect that flies about: one picture that fades out where it
// stands over a few steps, then goes. With reduced motion the burst and the coin shower play
// as a fade instead.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class Fade final : public Entity {
    CLUTCH_ENTITY(Fade)
  public:
    static constexpr int kSteps = 15; // a quarter of a second

    void step() override;
};

// A fade of the picture the entity shows now, in front of it.
Fade& fadeOf(const Entity& e);

} // namespace clutch
