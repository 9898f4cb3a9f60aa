/*
 * Derives the wait from the saved time of the last opening and opens the chest when it has run
 * out. step() refreshes the seconds left, which press() and the label read. Off Android a press
 * opens the chest directly; on Android it shows a video, and step() opens the chest once the
 * watched flag is set.
 */
#include "income/oTreasure.h"

#include "dinos/Grant.h"
#include "income/oRewardedad.h"
#include "online/ScoreServer.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/IniFile.h"
#include "platform/Rounding.h"
#include "platform/Services.h"
#include "platform/Sound.h"
#include "platform/Stage.h"
#include "state/Account.h"
#include "state/SaveFiles.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/Sounds.h"

#include <algorithm>
#include <cmath>

namespace clutch {

namespace {
constexpr double kSecondsPerMinute = 60;
constexpr double kBacking = 0.75; // the label's backing, so it reads on the picture
constexpr double kLabelDy = 14;
constexpr double kTwoDigits = 10;
} // namespace

void oTreasure::create() {
    setSprite("spr_treasure");
    subimage = kReadyLook;
    Stage& w = world();
    // Without a saved opening, the fallback counts as one made kChestReadyAgoDays before now.
    lastopened = w.saveFile(keys::kTemporary)
                     .number(keys::kDinochest, keys::kLastopened, w.clock().now() - keys::kChestReadyAgoDays);
    rewardedadwatched = 0;
}

void oTreasure::step() {
    Stage& w = world();
    const double elapsed = secondsBetween(lastopened, w.clock().now());
    // Whole seconds let press() compare with 0 exactly: 299.6 seconds after an opening, the 0.4
    // left rounds to 0. Longer absences are held at 0.
    tleft = std::max(0.0, roundNearest(kWaitSeconds - elapsed));
    if (rewardedadwatched == 1) {
        postScore(w, message::ad(Account::of(w).pid));
        // Cleared so that one watched video gives one opening.
        rewardedadwatched = 0;
        open();
    }
}

void oTreasure::press(double, double) {
    if (tleft != 0) return;
    Stage& w = world();
    if (w.operatorSettings().os == OsKind::Android) {
        const oRewardedad* ad = w.find<oRewardedad>();
        if (ad && ad->rewarded_loaded == 1)
            w.ads().showRewarded();
        else
            w.log().line("FAILED TO LOAD AD");
        return; // the watched video opens the chest
    }
    open();
}

void oTreasure::open() {
    Stage& w = world();
    lastopened = w.clock().now();
    w.saveFile(keys::kTemporary).setNumber(keys::kDinochest, keys::kLastopened, lastopened);
    // Set here as well as in step(), so a second press before the next step finds the chest shut.
    tleft = kWaitSeconds;
    playSound(w, Sfx::Chest);
    dinoreward(*this);
}

std::string oTreasure::label() const {
    if (tleft <= 0) return "OPEN";
    const double minutes = std::floor(tleft / kSecondsPerMinute);
    // With 65 seconds left, minutes is 1 and seconds 5, which gets a leading zero: "1:05".
    const double seconds = tleft - minutes * kSecondsPerMinute;
    return numbertext(minutes) + ":" + (seconds < kTwoDigits ? "0" : "") + numbertext(seconds);
}

void oTreasure::draw(Canvas& c) {
    drawSelf(c);
    drawBackedText(c, label(), x, y + kLabelDy, centred(f_title, palette::kWhite),
                   tleft <= 0 ? palette::kGreen : palette::kInk, kBacking);
}

} // namespace clutch
