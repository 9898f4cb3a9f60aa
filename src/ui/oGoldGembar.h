// The currency bar along the top edge: gold in the short form, gems and bones as number text,
// each beside its icon, in white over the bar's picture. Gems and bones shrink to fit their
// fields; an amount too long to fit even at the smallest readable size is written in the short
// form instead, so that nothing runs over the next field.
#pragma once

#include "platform/Canvas.h"
#include "platform/Entity.h"

#include <string>

namespace clutch {

class oGoldGembar final : public Entity {
    CLUTCH_ENTITY(oGoldGembar)
  public:
    static constexpr int kLayer = 40; // over the scrolling card lists
    // The three texts as drawn, and the scale each is drawn at.
    std::string goldText, gemsText, bonesText;
    double goldScale = 1, gemsScale = 1, bonesScale = 1;

    void create() override;
    void step() override;
    void draw(Canvas& c) override;
    Box shieldArea() const override { return bbox(); } // the scrolled cards under it are not pressed

  private:
    void makeTexts();
    void drawBar(Canvas& c) const;
};

// The scale that fits a text of digits (and a sign or a point) in `width` px in the font, or
// 0 when it would need to be smaller than the smallest readable text.
double fitScale(const std::string& text, Font font, double width);

} // namespace clutch
