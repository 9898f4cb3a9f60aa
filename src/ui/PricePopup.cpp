#include "ui/PricePopup.h"

#include "platform/Stage.h"
#include "state/PlayerSettings.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace {
constexpr double kBackingAlpha = 0.75;
}

namespace clutch {

void PricePopup::create() {
    // Straight up at a fixed speed: a look that draws nothing from the looks' random engine.
    if (!PlayerSettings::of(world()).reducemotion) {
        direction = 90;
        speed = kRise;
    }
}

void PricePopup::step() {
    if (--life <= 0) destroy();
    alpha = static_cast<double>(life) / kLifeSteps;
}

void PricePopup::draw(Canvas& c) {
    if (!visible || alpha <= 0) return;
    TextStyle st = centred(f_title, color);
    st.alpha = alpha;
    drawBackedText(c, text, x, y, st, palette::kInk,
                   kBackingAlpha * alpha); // reads over the card's light face
}

} // namespace clutch
