/*
 * A bone gets its heading and speed once, in create(), aimed at where the egg stands at that
 * moment; step() only adds spin and tests the side edges. A press replaces the bone with fragments
 * and a popup and pays its value into the wallet. Rolls that decide its path come from rules(),
 * the spin from looks().
 */
#include "egg/oBone.h"

#include "egg/oEgg.h"
#include "egg/oParticle.h"
#include "platform/Random.h"
#include "platform/Stage.h"
#include "state/Saturate.h"
#include "state/Wallet.h"
#include "ui/Palette.h"
#include "ui/oClickvalue.h"

#include <cmath>

namespace clutch {

namespace {
constexpr double kScale = 2;
constexpr int kAimSpread = 40, kAimOffset = 20; // within 20 degrees of straight at the egg
constexpr double kMinSpeed = 1, kSpeedSpread = 2;
constexpr double kSpinSpread = 5, kSpinOffset = 2; // -2 to +3 degrees per step
constexpr double kGoneBeyond = 200;                // px past either edge
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
} // namespace

void oBone::create() {
    setSprite("spr_bone");
    xscale = yscale = kScale;
    Stage& w = world();
    double aim = 0;
    // The y difference is negated because screen y grows downward: an egg straight below gives -90
    // degrees. Without an egg, aim stays 0.
    if (const oEgg* egg = w.find<oEgg>()) aim = std::atan2(-(egg->y - y), egg->x - x) * kRadToDeg;
    direction = aim + static_cast<double>(w.rules().whole(kAimSpread) - kAimOffset);
    speed = kMinSpeed + w.rules().real(0, kSpeedSpread);
    rs = w.looks().real(0, kSpinSpread) - kSpinOffset;
}

void oBone::step() {
    angle += rs;
    if (x > world().width() + kGoneBeyond || x < -kGoneBeyond) destroy();
}

void oBone::press(double, double) {
    Stage& w = world();
    destroy();
    // Position, layer and value are still read after destroy(), so this relies on the object
    // staying intact until the press ends.
    deathparticle(*this);
    if (w.drawing()) {
        auto& p = w.create<oClickvalue>(x, y, layer + 1);
        p.value = value;
        p.color = palette::kWhite;
    }
    addSaturating(Wallet::of(w).bones, value);
}

} // namespace clutch
