/*
 * Turns the first press into a warning and the second into fullReset(), with `armed` choosing the
 * hint's words and colour. The timer set on arming takes the warning back when no second press
 * comes in time.
 */
#include "ui/oTabReset.h"

#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"
#include "state/SaveFiles.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace clutch {

namespace {
constexpr double kHintGap = 12; // the hint stands left of the control
constexpr double kHintWidth = 360;
} // namespace

void oTabReset::create() {
    setSprite("spr_tabreset");
    subimage = kIdlePicture;
}

void oTabReset::press(double, double) {
    if (!armed) {
        armed = true;
        subimage = kArmedPicture;
        setTimer(kArmedTimer, kArmedSteps);
        return;
    }
    fullReset(world());
}

void oTabReset::timer(int n) {
    if (n != kArmedTimer) return;
    armed = false;
    subimage = kIdlePicture;
}

void oTabReset::draw(Canvas& c) {
    drawSelf(c);
    TextStyle st;
    st.font = f_small;
    st.halign = HAlign::Right;
    st.valign = VAlign::Middle;
    st.color = armed ? palette::kRed : palette::kInk;
    st.wrapWidth = kHintWidth;
    // The text is right-aligned, ending 12 px left of the picture's left edge, with x as the
    // picture's middle.
    c.text(armed ? "Tap again to erase all progress" : "Reset all progress", x - sprite->width / 2 - kHintGap,
           y, st);
}

} // namespace clutch
