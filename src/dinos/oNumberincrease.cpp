/*
 * Steps the scale and opacity of a popping count, then destroys the entity.
 */
#include "dinos/oNumberincrease.h"

#include "dinos/oDinodrop.h"
#include "platform/Stage.h"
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
    // From 4 to 1 by 0.05 takes 60 steps; the epsilon keeps rounding error from adding another.
    if (xscale > 1 + kFadeEpsilon) xscale = yscale = xscale - kShrink;
    if (alpha < 1) alpha += kFadeIn;
    if (xscale <= 1 + kFadeEpsilon) destroy();
}

void oNumberincrease::draw(Canvas& c) {
    TextStyle st = centred(f_title, palette::kBlack);
    st.scale = xscale;
    st.alpha = alpha;
    // The count it lands as, made larger.
    TextStyle landed = st;
    // countText chooses the form by width, so measuring at the current scale could change the
    // wording mid-shrink.
    landed.scale = 1;
    c.text(oDinodrop::countText(c, number, landed), x, y, st);
}

} // namespace clutch
