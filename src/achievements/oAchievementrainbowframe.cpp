/*
 * Four hue counters, one per corner, advance by one each step and become colours only when the
 * frame is drawn. A press within the icon's area sets `fading`, and from then on each step lowers
 * the opacity until the entity destroys itself. The hues keep turning during the fade.
 */
#include "achievements/oAchievementrainbowframe.h"

#include "achievements/oAchievementsMain.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"
#include "ui/oClickvalue.h"

#include <cmath>
#include <cstdint>

namespace clutch {

namespace {
constexpr double kSectors = 6; // red, yellow, green, cyan, blue, magenta and round to red
constexpr double kFull = 255;
constexpr std::uint8_t kOn = 255, kOff = 0;

std::uint8_t channel(double v) {
    return static_cast<std::uint8_t>(std::lround(v));
}
} // namespace

Color oAchievementrainbowframe::hueColor(double hue) {
    // The whole part of h picks the sector and the fraction ramps one channel. Hue 64 gives h =
    // 1.506: sector 1, rising 129, falling 126, so the colour is (126, 255, 0). The remainder
    // sends hue 255 to 0, the same red.
    const double h = std::fmod(hue, kHueTop) / kHueTop * kSectors;
    const double sector = std::floor(h);
    const double rising = kFull * (h - sector), falling = kFull - rising;
    switch (static_cast<int>(sector)) {
    case 0:
        return {kOn, channel(rising), kOff, kOn};
    case 1:
        return {channel(falling), kOn, kOff, kOn};
    case 2:
        return {kOff, kOn, channel(rising), kOn};
    case 3:
        return {kOff, channel(falling), kOn, kOn};
    case 4:
        return {channel(rising), kOff, kOn, kOn};
    default:
        return {kOn, kOff, channel(falling), kOn};
    }
}

void oAchievementrainbowframe::create() {
    setSprite("spr_achievementframe");
    subimage = kRainbowFrame;
    xscale = yscale = oAchievementsMain::kIconScale;
    alpha = 1;
}

void oAchievementrainbowframe::step() {
    for (double& h : hues) {
        h += 1;
        // 255 itself is kept and 256 becomes 1, so a full cycle takes 255 steps.
        if (h > kHueTop) h -= kHueTop;
    }
    if (!fading) return;
    alpha -= kFadePerStep;
    // Ten subtractions of 0.1 from 1 leave a tiny positive remainder in floating point, hence a
    // tolerance instead of a test for zero.
    if (alpha <= kFadeEpsilon) destroy();
}

void oAchievementrainbowframe::press(double px, double py) {
    // Only where the icon beneath takes the press too, so one press always marks it seen and
    // fades the frame together.
    const Sprite& icon = world().pictures().get("spr_achievements");
    const double k = oAchievementsMain::kIconScale;
    const Box under{x - icon.originX * k, y - icon.originY * k, x + (icon.width - icon.originX) * k,
                    y + (icon.height - icon.originY) * k};
    if (under.contains(px, py)) fading = true;
}

void oAchievementrainbowframe::draw(Canvas& c) {
    if (alpha <= 0) return;
    Color corners[4];
    for (std::size_t i = 0; i < hues.size(); ++i) corners[i] = hueColor(hues[i]);
    c.spriteCorners(*sprite, subimage, x, y, xscale, yscale, corners, alpha);
}

} // namespace clutch
