// The rainbow frame over an achievement the player has unlocked but not yet looked at: its
// four corners cycle through the hues, a quarter of the circle apart, and blend across the
// frame. The press that marks the achievement seen fades it out over 10 steps.
#pragma once

#include "platform/Entity.h"

#include <array>

namespace clutch {

class oAchievementrainbowframe final : public Entity {
    CLUTCH_ENTITY(oAchievementrainbowframe)
  public:
    static constexpr int kRainbowFrame = 1; // spr_achievementframe: white, tinted when drawn
    static constexpr double kHueTop = 255;  // hues run 0-255
    static constexpr std::array<double, 4> kStartHues{0, 64, 128, 192};
    static constexpr double kFadePerStep = 0.1;

    // Corners in the order top-left, top-right, bottom-right, bottom-left.
    std::array<double, 4> hues = kStartHues;
    bool fading = false;

    void create() override;
    void step() override;
    void press(double x, double y) override;
    void draw(Canvas& c) override;

    // The colour of a hue on the 0-255 scale at full saturation and full brightness.
    static Color hueColor(double hue);
};

} // namespace clutch
