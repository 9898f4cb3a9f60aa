// The piggybank: it fills with gold once a second while the game runs and, when the game
// comes back after having been away, with offline income for the time away (up to the
// stat sheet's `offlineduration`). A press on the egg screen empties it into the gold with
// a shower of coins. Made by the egg, it lives as long; its content and the time of its last
// tick are written every second, so the time away is measured from the last tick saved.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class oPiggybank final : public Entity {
    CLUTCH_ENTITY(oPiggybank)
  public:
    static constexpr int kTickTimer = 0;
    static constexpr int kTickSteps = 60;
    static constexpr double kHomeX = 110, kHomeY = 1055;
    static constexpr double kMaxCoins = 10;

    double content = 0;
    double lastTick = 0; // days

    void create() override;
    void screenStart(int screen) override;
    void timer(int n) override;
    void press(double x, double y) override;
    void draw(Canvas& c) override;

    void tick();
    void collect();
};

} // namespace clutch
