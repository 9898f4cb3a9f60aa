// The egg: the heart of the game. One egg lives for the whole run. The player presses it and
// the autoclicker presses it every `autoclickinterval` steps; each press rolls a click power
// and takes it off the clicks left, and when none are left the egg hatches, pays, bursts, and
// the next egg grows back from nothing. On every screen but the egg screen it hides off-screen
// while the autoclicker goes on pressing it, so eggs hatch whatever the player is looking at.
// Its presses read the run's stat sheet, which its first refresh makes (stats/Refresh.h).
#pragma once

#include "platform/Entity.h"
#include "stats/StatSheet.h"

#include <string_view>
#include <vector>

namespace clutch {

class oEgg final : public Entity {
    CLUTCH_ENTITY(oEgg)
  public:
    enum class Look { Normal = 0, Rare = 1 };

    static constexpr int kAutoclickTimer = 0;
    static constexpr int kBoneTimer = 1;
    static constexpr double kHomeY = 690;           // a little below the middle of the screen
    static constexpr double kClicksTextBelow = 220; // clicks left, under the egg's centre
    static constexpr double kOffscreenX = -900;

    // Fields of the egg (memory only).
    double shake = 0;
    int autoclick = 0;
    Look look = Look::Normal;
    int tindex = 1; // page of the stats panel on show

    void create() override;
    void step() override;
    void draw(Canvas& c) override;
    void screenStart(int screen) override;
    void press(double x, double y) override;
    // Space or Return on the egg screen press the egg, once per key press.
    bool key(std::string_view name) override;
    void timer(int n) override;

    // The press sequence, by the player or by the autoclicker.
    void pressEgg(bool byAutoclicker);
    // The hatch sequence, when no clicks are left.
    void hatch();

    // The run's stat sheet, made by the egg's first refresh.
    StatSheet& stats() const;
    double scale() const { return xscale; }
    bool onScreen() const { return x > 0; }

  private:
    void setScale(double s) { xscale = yscale = s; }
    // Nothing arms the bone timer (the stat `bonespawn` is 0); when it fires it makes a bone.
    void boneTimer();
    void armAutoclick();
};

} // namespace clutch
