// The treasure chest: a free dinosaur five minutes after it was last opened, counted in real
// time from the saved moment of the last opening, so the minutes also run while the game is
// closed. On Android the player first watches a rewarded video; the chest opens when the
// advertising service reports the video as watched.
#pragma once

#include "platform/Entity.h"

#include <string>

namespace clutch {

class oTreasure final : public Entity {
    CLUTCH_ENTITY(oTreasure)
  public:
    static constexpr double kWaitSeconds = 300;
    static constexpr double kHomeX = 610, kHomeY = 1055;
    static constexpr int kReadyLook = 0, kFailedLook = 1;

    double lastopened = 0; // days
    double tleft = 0;      // whole seconds until ready
    int rewardedadwatched = 0;

    void create() override;
    void step() override;
    void press(double x, double y) override;
    void draw(Canvas& c) override;

    void open();
    std::string label() const;
};

} // namespace clutch
