/*
 * Speed, size and opacity each change by a fixed amount per step from the values create() sets,
 * and the loss of opacity ends the popup. The gem and its amount are drawn with the same scale and
 * alpha, so they shrink and fade as one.
 */
#include "egg/oGemreward.h"

#include "platform/Random.h"
#include "platform/Stage.h"
#include "state/PlayerSettings.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/oClickvalue.h"

namespace clutch {

namespace {
constexpr double kStartSpeed = 0.5, kTopSpeed = 5, kSpeedUp = 0.05;
constexpr double kSmallest = 0.5, kShrink = 0.01;
constexpr double kDriftFrom = 80; // degrees: up and a little to the right...
constexpr int kDriftSpread = 20;  // ...to up and a little to the left
constexpr double kFade = 0.01;
} // namespace

void oGemreward::create() {
    setSprite("spr_gem");
    xscale = yscale = 1;
    speed = kStartSpeed;
    alpha = 1;
}

void oGemreward::step() {
    if (speed < kTopSpeed) speed += kSpeedUp;
    // Half size is reached after about 50 steps, midway through the fade; the speed needs about 90
    // steps to climb from 0.5 to 5.
    if (xscale > kSmallest) xscale = yscale = xscale - kShrink;
    // Rolled anew each step, which makes the jitter.
    direction = kDriftFrom + static_cast<double>(world().looks().whole(kDriftSpread));
    alpha -= kFade;
    if (alpha < -kFadeEpsilon) destroy(); // gone once below 0
}

void oGemreward::draw(Canvas& c) {
    if (alpha <= 0) return;
    drawSelf(c);
    TextStyle st = centred(f_egg, palette::kWhite);
    st.scale = xscale;
    st.alpha = alpha;
    c.text(amounttext(value, PlayerSettings::of(world()).notation), x, y, st);
}

} // namespace clutch
