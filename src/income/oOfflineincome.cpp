/*
 * The maker creates the popup and then fills in amount and minutes; the first step turns the
 * minutes into text. It stays at full opacity until a press or Escape sets fading, after which
 * step() lowers alpha and finally destroys it. Everything drawn is tied to that alpha, so the
 * darkened screen clears along with the popup.
 */
#include "income/oOfflineincome.h"

#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"
#include "state/PlayerSettings.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/oClickvalue.h"

#include <cmath>

namespace clutch {

namespace {
constexpr double kDarken = 0.8;
constexpr double kLineDy = -40, kAmountDy = 40;
constexpr double kCoinGap = 20;
constexpr double kMinutesPerHour = 60, kHoursPerDay = 24;
} // namespace

// 1500 minutes are 25 hours, so 1 day and 1 hour, and the odd minutes are dropped; 125 minutes
// give 2 hours and 5 minutes.
std::string offlineTimeText(double minutes) {
    const double hours = std::floor(minutes / kMinutesPerHour);
    const double days = std::floor(hours / kHoursPerDay);
    const double rest = minutes - hours * kMinutesPerHour;
    if (days > 0) return numbertext(days) + "d " + numbertext(hours - kHoursPerDay * days) + "h";
    return numbertext(hours) + " h " + numbertext(rest) + "m";
}

void oOfflineincome::create() {
    setSprite("spr_offlinepopup");
    alpha = 1;
}

void oOfflineincome::step() {
    // Cannot be done in create(), which runs before the maker has set minutes.
    if (timeText.empty()) timeText = offlineTimeText(minutes);
    if (fading) {
        // From full opacity the fade takes about 20 steps.
        alpha -= kFade;
        if (alpha < -kFadeEpsilon) destroy(); // gone once below 0
    }
}

void oOfflineincome::pressAnywhere(double, double) {
    fading = true;
}

bool oOfflineincome::key(std::string_view name) {
    // Once fading, the popup no longer claims Escape, so a second press of the key is left for
    // others.
    if (name != "Escape" || fading) return false;
    fading = true;
    return true;
}

void oOfflineincome::draw(Canvas& c) {
    if (alpha <= 0) return;
    const Stage& w = world();
    c.rect(0, 0, w.width(), w.height(), palette::kBlack, kDarken * alpha);
    drawSelf(c);
    TextStyle st = centred(f_title, palette::kInk);
    st.alpha = alpha;
    c.text("You were offline for " + timeText, x, y + kLineDy, st);
    TextStyle big = st;
    big.font = f_egg;
    big.color = palette::kGreen;
    const std::string gain = "+" + bignumber(amount, PlayerSettings::of(world()).notation);
    c.text(gain, x, y + kAmountDy, big);
    const TextSize size = c.measure(gain, big);
    const Sprite& coin = w.pictures().get("spr_coin");
    SpriteStyle cs;
    cs.alpha = alpha;
    // The gain is centred on x, so half its measured width leads to its right end; the gap and
    // half the coin follow, keeping the coin clear of amounts of any length.
    c.sprite(coin, 0, x + size.width / 2 + kCoinGap + coin.width / 2, y + kAmountDy, cs);
}

} // namespace clutch
