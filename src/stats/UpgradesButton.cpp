/*
 * Runs the pair of foot buttons that switch between the two shop lists. createShopButtons places
 * the band and both buttons, and setUp gives each its target screen. usable() compares that target
 * with the screen shown, which settles the look once at set-up and is asked again at every tap.
 */
#include "stats/UpgradesButton.h"

#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"
#include "ui/Fonts.h"
#include "ui/ListFoot.h"
#include "ui/Palette.h"
#include "ui/Screens.h"

namespace clutch {

namespace {
// The foot row: from the cards' left edge, its bottom just above the tab bar.
constexpr double kRowLeft = 10;
constexpr double kRowMiddle = 1110;
constexpr double kButtonGap = 10;
constexpr double kLabelLift = 4;          // the face stands on a lip: its middle is above the picture's
constexpr double kSelectedLabelLift = -1; // pressed in: the face sits a little lower
} // namespace

void UpgradesButton::create() {
    setSprite("spr_button");
    xscale = yscale = kScale;
}

void UpgradesButton::setUp(int screen, std::string_view text) {
    target = screen;
    label = text;
    // usable() reads target, so this has to come after target is assigned.
    subimage = usable() ? kUsablePicture : kSelectedPicture;
}

bool UpgradesButton::usable() const {
    return world().screen() != target;
}

void UpgradesButton::tap(double, double) {
    if (usable()) world().switchScreen(target);
}

void UpgradesButton::draw(Canvas& c) {
    drawSelf(c);
    TextStyle st;
    st.font = f_title;
    const bool selected = subimage == kSelectedPicture;
    st.color = selected ? palette::kWhite : palette::kInk;
    st.halign = HAlign::Center;
    st.valign = VAlign::Middle;
    st.alpha = alpha;
    const Box b = bbox();
    // The lift is in unscaled picture pixels: at scale 0.8 a usable button's label sits 3.2 px
    // above the box's middle, a selected one's 0.8 px below it.
    c.text(label, (b.left + b.right) / 2,
           (b.top + b.bottom) / 2 - (selected ? kSelectedLabelLift : kLabelLift) * yscale, st);
}

void createShopButtons(Stage& w) {
    const double width = w.pictures().get("spr_button").width * UpgradesButton::kScale;
    struct Row {
        int screen;
        std::string_view label;
    };
    const Row rows[] = {{screens::kUpgrades, "STANDARD"}, {screens::kUpgradesPremium, "PREMIUM"}};
    // One layer under the buttons, so the band does not cover them.
    w.create<ListFoot>(0, UpgradesButton::kFootTop, UpgradesButton::kLayer - 1);
    double left = kRowLeft;
    for (const Row& r : rows) {
        // x is the button's middle while left tracks its left edge, so the second button starts at
        // 10 + width + 10.
        auto& b = w.create<UpgradesButton>(left + width / 2, kRowMiddle, UpgradesButton::kLayer);
        b.setUp(r.screen, r.label);
        left += width + kButtonGap;
    }
}

} // namespace clutch
