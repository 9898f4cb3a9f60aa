/*
 * Gives a popup a random drift at creation, then fades and scales it each step until it destroys
 * itself. Numbers are formatted at drawing time in the player's notation; text values pass through
 * unchanged.
 */
#include "ui/oClickvalue.h"

#include "platform/Random.h"
#include "platform/Stage.h"
#include "state/PlayerSettings.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

namespace clutch {

namespace {
constexpr double kFade = 0.01;         // opacity lost per step
constexpr double kBaseDirection = 90;  // straight up
constexpr double kDirectionJitter = 5; // +-
constexpr double kBaseSpeed = 2;
constexpr double kSpeedJitter = 2;
} // namespace

void oClickvalue::create() {
    color = palette::kBlack;
    // Between 85 and 95 degrees, with a speed from 2 to 4.
    direction = kBaseDirection + world().looks().real(-kDirectionJitter, kDirectionJitter);
    speed = kBaseSpeed + world().looks().real(0, kSpeedJitter);
    alpha = 1;
    setScale(1);
    angle = 0;
}

void oClickvalue::step() {
    alpha -= kFade;
    setScale(xscale - shrinkspeed);
    // From an opacity of 1 this takes 100 steps; a creator that sets 0.5 gets 50.
    if (alpha <= kFadeEpsilon) destroy();
}

std::string oClickvalue::text() const {
    if (const double* n = std::get_if<double>(&value))
        return amounttext(*n, PlayerSettings::of(world()).notation);
    return std::get<std::string>(value);
}

std::string oClickvalue::shortText() const {
    if (const double* n = std::get_if<double>(&value))
        return bignumber(*n, PlayerSettings::of(world()).notation);
    return std::get<std::string>(value);
}

void oClickvalue::draw(Canvas& c) {
    if (!visible || alpha <= 0) return;
    TextStyle st = centred(f_egg, color);
    st.scale = xscale;
    st.angle = angle;
    st.alpha = alpha;
    // A value wider than the screen in plain digits is written in the short form.
    const std::string plain = text();
    // A text value has no shorter form: shortText() returns the same string, so a long one stays
    // too wide.
    c.text(c.measure(plain, st).width <= world().width() ? plain : shortText(), x, y, st);
}

} // namespace clutch
