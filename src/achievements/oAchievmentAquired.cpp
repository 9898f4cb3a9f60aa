/*
 * `show` creates the banner and then gives it its picture and title, while `create` places it
 * above the screen, requests the tab badge, plays the sound and starts the rest timer. Each step
 * slides it down until it reaches its resting height. The timer and a press both set `fading`,
 * which lowers the opacity until the banner destroys itself.
 */
#include "achievements/oAchievmentAquired.h"

#include "achievements/Achievements.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Sound.h"
#include "platform/Stage.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Sounds.h"
#include "ui/TabBar.h"
#include "ui/oClickvalue.h"

namespace clutch {

namespace {
constexpr double kCaptionBelow = 20; // the caption's backing starts this far under the picture
constexpr double kCaptionHeight = 44;
constexpr double kCaptionWidth = 560;
constexpr double kBackingAlpha = 0.75;
} // namespace

oAchievmentAquired& oAchievmentAquired::show(Stage& w, int index) {
    // The 0 passed as y is only a placeholder, since `create` sets the real starting height.
    auto& b = w.create<oAchievmentAquired>(w.width() / 2, 0, kLayer);
    b.index = index;
    b.subimage = index;
    b.title = achievementTitle(index);
    return b;
}

void oAchievmentAquired::create() {
    setSprite("spr_achievements");
    xscale = yscale = kScale;
    y = -displayedHeight();
    requestBadge<oTabAchievements>(world());
    playSound(world(), Sfx::Achievement);
    setTimer(kRestTimer, kRestSteps);
}

double oAchievmentAquired::displayedHeight() const {
    return sprite->height * kScale;
}

void oAchievmentAquired::step() {
    // It travels twice its displayed height: a picture 60 px high shows at 180 and moves from -180
    // to 180 in 180 steps. The rest timer starts at creation, so its 240 steps include this slide.
    if (y < displayedHeight()) y += kSlide;
    if (fading) {
        alpha -= kFade;
        // From full opacity the fade takes about 50 steps.
        if (alpha <= kFadeEpsilon) destroy();
    }
}

void oAchievmentAquired::press(double, double) {
    fading = true;
}

void oAchievmentAquired::timer(int n) {
    if (n == kRestTimer) fading = true;
}

void oAchievmentAquired::draw(Canvas& c) {
    if (alpha <= 0) return;
    drawSelf(c);
    // A caption on a backing, so the player knows what was reached.
    const double top = y + displayedHeight() / 2 + kCaptionBelow;
    c.rect(x - kCaptionWidth / 2, top, x + kCaptionWidth / 2, top + kCaptionHeight, palette::kInk,
           kBackingAlpha * clampAlpha(alpha));
    TextStyle st = centred(f_body, palette::kWhite);
    st.alpha = alpha;
    c.text(title, x, top + kCaptionHeight / 2, st);
}

} // namespace clutch
