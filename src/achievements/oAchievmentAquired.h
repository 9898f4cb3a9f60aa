// The unlock banner: the achievement's picture at three times its size, sliding down from
// above the top edge at 2 px per step, resting, and fading out after 240 steps or at once when
// pressed. Its creation puts a badge on the achievements tab. Several may show at once.
#pragma once

#include "platform/Entity.h"

#include <string>

namespace clutch {

class oAchievmentAquired final : public Entity {
    CLUTCH_ENTITY(oAchievmentAquired)
  public:
    static constexpr int kLayer = 200; // over the bars and the cards
    static constexpr double kScale = 3;
    static constexpr double kSlide = 2;   // px per step
    static constexpr double kFade = 0.02; // opacity per step
    static constexpr int kRestTimer = 0;
    static constexpr int kRestSteps = 240;

    int index = 0;
    bool fading = false;
    std::string title;

    // Creates the banner for an unlocked achievement on the current screen.
    static oAchievmentAquired& show(Stage& w, int index);

    void create() override;
    void step() override;
    void press(double x, double y) override;
    void timer(int n) override;
    void draw(Canvas& c) override;

    double displayedHeight() const;
};

} // namespace clutch
