#include "dinos/oNumberincrease.h"

#include "platform/World.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/oClickvalue.h"

namespace clutch {

namespace {
constexpr double kStartScale = 4, kShrink = 0.05;
constexpr double kFadeIn = 0.1;
} // namespace

void oNumberincrease::create() {
    xscale = yscale = kStartScale;
    alpha = 0;
}

void oNumberincrease::step() {
    if (xscale > 1 + kFadeEpsilon) xscale = yscale = xscale - kShrink;
    if (alpha < 1) alpha += kFadeIn;
    if (xscale <= 1 + kFadeEpsilon) destroy();
}

void oNumberincrease::draw(Canvas& c) {
    TextStyle st = centred(f_title, palette::kBlack);
    st.scale = xscale;
    st.alpha = alpha;
    c.text("x" + numbertext(number), x, y, st);
}

} // namespace clutch
