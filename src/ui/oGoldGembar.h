// The currency bar along the top edge: gold in the short K/M/B form, gems and bones as
// number text, each beside its icon, in white over the bar's picture.
#pragma once

#include "platform/Entity.h"

#include <string>

namespace clutch {

class oGoldGembar final : public Entity {
    CLUTCH_ENTITY(oGoldGembar)
public:
    static constexpr int kLayer = 40; // over the scrolling card lists
    std::string goldText;

    void create() override;
    void step() override;
    void draw(Canvas& c) override;
    Box shieldArea() const override { return bbox(); } // the scrolled cards under it are not pressed
};

} // namespace clutch
