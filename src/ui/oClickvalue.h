// The value popup: a floating number or text that rises, fades by 0.01 per step and shrinks
// by its `shrinkspeed` (a negative one makes it grow), then removes itself. Presses on the
// egg show their power in one; gold criticals, double and triple hatches and bones show
// their texts in one. The creator sets `value` and may then change colour, scale, motion,
// shrink speed, angle and opacity.
#pragma once

#include "platform/Entity.h"

#include <string>
#include <variant>

namespace clutch {

// Fades counted in steps of a hundredth reach zero a hair above or below it in binary;
// anything this close counts as gone, so a popup lasts exactly as many steps as counted.
inline constexpr double kFadeEpsilon = 1e-9;

class oClickvalue final : public Entity {
    CLUTCH_ENTITY(oClickvalue)
  public:
    std::variant<double, std::string> value = 0.0;
    double shrinkspeed = 0.01;

    void create() override;
    void step() override;
    void draw(Canvas& c) override;

    void setScale(double s) { xscale = yscale = s; }
    std::string text() const;
    std::string shortText() const; // the value in the short form
};

} // namespace clutch
