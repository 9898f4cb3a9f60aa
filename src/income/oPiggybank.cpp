/*
 * Gold gathers in content, and a repeating timer drives it: each tick measures the time since the
 * last one, pays offline income if that gap is long enough, then adds the regular income. Absence
 * from the game and a long pause between ticks are handled alike, because both show up as a gap.
 * Content and the time of the tick are stored together in the temporary save file, from which
 * create() resumes. Collecting moves the whole content to the wallet.
 */
#include "income/oPiggybank.h"

#include "income/oOfflineincome.h"
#include "income/oRewardswimming.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Rounding.h"
#include "platform/Sound.h"
#include "platform/Stage.h"
#include "state/PlayerSettings.h"
#include "state/Saturate.h"
#include "state/SaveFiles.h"
#include "state/Wallet.h"
#include "stats/GoldEarned.h"
#include "stats/Refresh.h"
#include "stats/StatSheet.h"
#include "ui/Fade.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/Screens.h"
#include "ui/Sounds.h"

#include <algorithm>
#include <cmath>

namespace clutch {

namespace {
constexpr double kOffscreen = -900;
constexpr double kMinutesAwayThatCount = 1; // more than this many minutes away pays
constexpr double kCoinScale = 0.5;
constexpr double kBacking = 0.75; // the label's backing, so it reads on the picture
constexpr double kLabelDy = 8;
} // namespace

void oPiggybank::create() {
    lasting = true;
    setSprite("spr_piggybank");
    const IniFile& t = world().saveFile(keys::kTemporary);
    content = t.number(keys::kPlayer, keys::kPiggybank, keys::kNewPiggybank);
    // With no stored time the current time is used, so a new game sees no time away. A stored time
    // is only compared at the first tick, so offline income appears then and not here.
    lastTick = t.number(keys::kPlayer, keys::kLastonline, world().clock().now());
    setTimer(kTickTimer, kTickSteps);
}

// Away from the egg screen the bank is hidden and moved off-screen, but its timer keeps running
// and gold keeps gathering.
void oPiggybank::screenStart(int screen) {
    const bool home = screen == screens::kEgg;
    visible = home;
    x = home ? kHomeX : kOffscreen;
    y = kHomeY;
}

void oPiggybank::timer(int n) {
    if (n != kTickTimer) return;
    tick();
    setTimer(kTickTimer, kTickSteps);
}

void oPiggybank::tick() {
    Stage& w = world();
    const double now = w.clock().now();
    // Rounded before the test: a gap of 1.4 minutes becomes 1 and pays nothing, while 1.6 becomes
    // 2 and pays.
    const double away = roundNearest(minutesBetween(lastTick, now));
    const StatSheet* sheet = statSheet(w);
    // A clock set backwards gives a negative time away: no income, and the tick goes on from now.
    if (sheet && away > kMinutesAwayThatCount) {
        // Time beyond offlineduration earns nothing: 600 minutes away with a duration of 480 and
        // an income of 2 per minute give 960.
        const double gain = roundNearest(std::min(away, sheet->offlineduration) * sheet->offlineincome);
        content += gain;
        if (auto* earned = w.findPart<GoldEarned>()) earned->offline += gain;
        // A popup still on screen is reused, so two never lie on top of each other.
        oOfflineincome* popup = w.find<oOfflineincome>();
        if (!popup) popup = &w.create<oOfflineincome>(w.width() / 2, w.height() / 2, oOfflineincome::kLayer);
        popup->amount = gain;
        popup->minutes = away;
    }
    // Moved on whether or not the gap paid, so no gap is counted twice.
    lastTick = now;
    if (sheet) {
        // Only whole gold is added: a stat of 2.7 adds 2 per tick, and the fraction is not carried
        // over.
        content += std::floor(sheet->piggybank);
        if (auto* earned = w.findPart<GoldEarned>()) earned->piggybank += std::floor(sheet->piggybank);
        IniFile& t = w.saveFile(keys::kTemporary);
        t.setNumber(keys::kPlayer, keys::kPiggybank, content);
        // Stored along with content; with an older time beside the new content, a restart would
        // pay for the same stretch again.
        t.setNumber(keys::kPlayer, keys::kLastonline, now);
    }
}

void oPiggybank::press(double, double) {
    collect();
}

void oPiggybank::collect() {
    // An empty bank makes no sound and writes nothing.
    if (content <= 0) return;
    Stage& w = world();
    Wallet& wallet = Wallet::of(w);
    playSound(w, Sfx::Piggybank);
    // Must come before the writes below, which store the new gold total beside the emptied bank,
    // so that a reload does not find the same gold in both places.
    addSaturating(wallet.gold, content);
    IniFile& t = w.saveFile(keys::kTemporary);
    t.setNumber(keys::kPlayer, keys::kPiggybank, 0);
    t.setNumber(keys::kPlayer, keys::kGold, wallet.gold); // as it is in memory, not rounded
    t.setNumber(keys::kPlayer, keys::kLastonline, w.clock().now());
    // One coin for each whole gold, up to kMaxCoins; the cap is applied before the cast because
    // content can be far larger than an int holds.
    const int coins = w.drawing() && !PlayerSettings::of(w).reducemotion
                          ? static_cast<int>(std::min(content, kMaxCoins))
                          : 0;
    if (w.drawing() && PlayerSettings::of(w).reducemotion) { // no shower: one coin fades over the bank
        // The fade starts out as a copy of the bank's own picture, so sprite, sub-image and scale
        // are all replaced to show a coin.
        Fade& coin = fadeOf(*this);
        coin.setSprite("spr_coin");
        coin.subimage = 0;
        coin.xscale = coin.yscale = kCoinScale;
    }
    for (int i = 0; i < coins; ++i) {
        auto& coin = w.create<oRewardswimming>(x, y, layer + 1);
        coin.xscale = coin.yscale = kCoinScale;
    }
    // Cleared last, since the wallet payment and the coin count both read it.
    content = 0;
}

void oPiggybank::draw(Canvas& c) {
    if (!visible) return;
    drawSelf(c);
    // A dark backing keeps the amount readable on the picture.
    drawBackedText(c, bignumber(content, PlayerSettings::of(world()).notation), x, y + kLabelDy,
                   centred(f_title, palette::kWhite), palette::kInk, kBacking);
}

} // namespace clutch
