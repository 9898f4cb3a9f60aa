// The reset control: wipes both save files and starts the game over as a first start. One
// slip of the finger must not lose a player's whole progress, so the first press only arms
// it, showing what a second press will do; a second press within three seconds resets.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class oTabReset final : public Entity {
    CLUTCH_ENTITY(oTabReset)
  public:
    static constexpr int kArmedTimer = 0;
    static constexpr int kArmedSteps = 180;
    static constexpr int kIdlePicture = 2, kArmedPicture = 1;

    bool armed = false;

    void create() override;
    void press(double x, double y) override;
    void timer(int n) override;
    void draw(Canvas& c) override;
};

} // namespace clutch
