/*
 * Opens a settings panel from the gear and lets the player switch sound, motion and number
 * notation. The panel registers front_ as an overlay when created; input either flips a row
 * through toggle or starts closing, and drawPanel reads the same preferences back, so a change
 * shows at the next draw. Closing takes two events: the press marks it and the lift carries it
 * out.
 */
#include "ui/SettingsPanel.h"

#include "platform/World.h"
#include "state/GameState.h"
#include "state/PlayerSettings.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

#include <clutch_scores/PublicId.h>

#include <cmath>

namespace clutch {

namespace {
constexpr double kDarken = 0.6;
constexpr double kButtonScale = 0.6; // spr_button at 180 x 50
// Half of 180 by 50.4 px, so a press counts within 90 px across and 25.2 px up or down from a
// button's centre.
constexpr double kButtonHalfW = 300 * kButtonScale / 2, kButtonHalfH = 84 * kButtonScale / 2;
constexpr double kCloseRadius = 32;
constexpr double kLabelX = oSettingsPanel::kLeft + 40;
constexpr double kInfoStep = 44;
constexpr double kCreditsWidth = 560;
constexpr double kSampleAmount = 1500; // shown beside the notation so the player sees what it does
constexpr const char* kCredits =
    "Icons: game-icons.net (Lorc, Delapouite and others, CC BY 3.0); Microsoft Fluent Emoji (MIT). "
    "Sounds: made for this game by its build. Fonts: DejaVu.";

const char* onOff(bool v) {
    return v ? "On" : "Off";
}
} // namespace

void oSettingsGear::create() {
    setSprite("spr_gear");
}

void oSettingsGear::press(double, double) {
    // One panel at most: a further press on the gear adds none while one exists.
    if (!world().find<oSettingsPanel>())
        world().create<oSettingsPanel>(oSettingsPanel::kCx, oSettingsPanel::kCy, 0);
}

bool oSettingsPanel::onRowButton(int row, double x, double y) {
    return std::abs(x - kButtonX) < kButtonHalfW && std::abs(y - rowY(row)) < kButtonHalfH;
}

bool oSettingsPanel::onClose(double x, double y) {
    return std::hypot(x - kCloseX, y - kCloseY) < kCloseRadius;
}

bool oSettingsPanel::inside(double x, double y) {
    return x >= kLeft && x < kRight && y >= kTop && y < kBottom;
}

void oSettingsPanel::create() {
    front_.panel = this;
    world().addOverlay(&front_);
}

oSettingsPanel::~oSettingsPanel() {
    // front_ points back at this panel, so it must leave the overlays before the panel is gone.
    world().removeOverlay(&front_);
}

bool oSettingsPanel::input(const InputEvent& e) {
    using K = InputEvent::Kind;
    if (e.kind == K::Down) {
        // The close mark is tested before the rows, so a press on it never flips one; a press
        // outside the panel closes it as well.
        if (onClose(e.x, e.y) || !inside(e.x, e.y)) {
            front_.closing = true;
        } else {
            for (int row : {kSoundRow, kMotionRow, kNotationRow})
                if (onRowButton(row, e.x, e.y)) toggle(row);
        }
    } else if (e.kind == K::Up && front_.closing) {
        // Closed only once the touch lifts, so that the lift is not a tap on what lies behind.
        front_.open = false;
        destroy();
    }
    return true; // nothing behind the panel is touched while it is open
}

void oSettingsPanel::toggle(int row) {
    // A reference, so the switch changes the running game's state before the whole set is stored.
    PlayerSettings& s = world().state().prefs;
    if (row == kSoundRow) s.sound = !s.sound;
    if (row == kMotionRow) s.reducemotion = !s.reducemotion;
    if (row == kNotationRow)
        s.notation = s.notation == Notation::Short ? Notation::Scientific : Notation::Short;
    storePlayerSettings(world().store(), s);
}

void oSettingsPanel::drawPanel(Canvas& c) {
    World& w = world();
    const Pictures& pics = w.pictures();
    const PlayerSettings& s = w.state().prefs;
    // The darkening goes first, so that the panel and its texts stay bright on top.
    c.rect(0, 0, w.width(), w.height(), palette::kBlack, kDarken);
    c.sprite(pics.get("spr_settingspanel"), 0, kCx, kCy, {});
    c.text("Settings", kCx, kTitleY, centred(f_title, palette::kWhite));
    c.sprite(pics.get("spr_close"), 0, kCloseX, kCloseY, {});

    const TextStyle label = textStyle(f_title, palette::kInk, HAlign::Left, VAlign::Middle);
    const TextStyle onButton = centred(f_title, palette::kInk);
    SpriteStyle button;
    button.xscale = button.yscale = kButtonScale;
    // The buttons show the current values; for the notation that is 1500 written in it, 1.50K in
    // the short form or 1.50e3 in the scientific one.
    const struct {
        int row;
        const char* name;
        std::string value;
    } rows[] = {{kSoundRow, "Sound", onOff(s.sound)},
                {kMotionRow, "Reduce motion", onOff(s.reducemotion)},
                {kNotationRow, "Numbers", bignumber(kSampleAmount, s.notation)}};
    for (const auto& r : rows) {
        c.text(r.name, kLabelX, rowY(r.row), label);
        c.sprite(pics.get("spr_button"), 0, kButtonX, rowY(r.row), button);
        c.text(r.value, kButtonX, rowY(r.row), onButton);
    }

    const TextStyle info = textStyle(f_body, palette::kInk, HAlign::Left, VAlign::Middle);
    const std::string& pid = w.state().pid;
    // publicId is asked only when there is a pid; an empty one reads as none yet.
    c.text("Public id: " + (pid.empty() ? std::string("none yet") : scores::publicId(pid)), kLabelX, kInfoY,
           info);
    c.text(std::string("Version ") + CLUTCH_VERSION, kLabelX, kInfoY + kInfoStep, info);
    TextStyle credits = textStyle(f_small, palette::kInk, HAlign::Left, VAlign::Top);
    credits.wrapWidth = kCreditsWidth;
    c.text(kCredits, kLabelX, kInfoY + 2 * kInfoStep, credits);
}

} // namespace clutch
