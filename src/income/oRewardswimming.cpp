/*
 * Sets a coin's motion once at creation, then spins and fades it step by step until it removes
 * itself.
 */
#include "income/oRewardswimming.h"

#include "platform/Random.h"
#include "platform/Stage.h"
#include "ui/oClickvalue.h"

namespace clutch {

namespace {
constexpr double kFullTurn = 360;
constexpr double kMinSpeed = 1, kSpeedSpread = 2;
constexpr int kSpinTop = 5;
constexpr double kFade = 0.01;
constexpr double kAboveTop = -5;
constexpr double kUp = 90;
} // namespace

void oRewardswimming::create() {
    setSprite("spr_coin");
    direction = world().looks().real(0, kFullTurn);
    speed = kMinSpeed + world().looks().real(0, kSpeedSpread);
    accel = kPull;
    accelDirection = kUp;
    spin = static_cast<double>(world().looks().whole(kSpinTop));
}

void oRewardswimming::step() {
    // Checked at the start of the step, before this step's spin and fade.
    if (y < kAboveTop || alpha <= kFadeEpsilon) {
        destroy();
        return;
    }
    angle += spin;
    // An alpha of 1 lasts about 100 steps; repeated subtraction need not land on exactly zero,
    // hence the small threshold above.
    alpha -= kFade;
}

} // namespace clutch
