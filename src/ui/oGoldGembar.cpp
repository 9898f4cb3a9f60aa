#include "ui/oGoldGembar.h"

#include "platform/World.h"
#include "state/GameState.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

namespace clutch {

namespace {
// Three columns: icon centre, then the value left-aligned just right of it.
constexpr double kGoldIcon = 40, kGemsIcon = 300, kBonesIcon = 530;
constexpr double kTextGap = 32;
constexpr double kIconScale = 0.75;
} // namespace

void oGoldGembar::create() {
    setSprite("spr_goldgembar");
    goldText = bignumber(world().state().gold);
}

void oGoldGembar::step() {
    if (world().drawing()) goldText = bignumber(world().state().gold); // only ever drawn
}

void oGoldGembar::draw(Canvas& c) {
    drawSelf(c);
    const double line = y + sprite->height / 2;
    const GameState& gs = world().state();
    TextStyle st;
    st.font = f_gold;
    st.color = palette::kWhite;
    st.valign = VAlign::Middle;
    const auto& pics = world().pictures();
    SpriteStyle icon;
    icon.xscale = icon.yscale = kIconScale;
    c.sprite(pics.get("spr_coin"), 0, kGoldIcon, line, icon);
    c.text(goldText, kGoldIcon + kTextGap, line, st);
    c.sprite(pics.get("spr_gem"), 0, kGemsIcon, line, icon);
    c.text(numbertext(gs.gems), kGemsIcon + kTextGap, line, st);
    c.sprite(pics.get("spr_bone"), 0, kBonesIcon, line, icon);
    c.text(numbertext(gs.bones), kBonesIcon + kTextGap, line, st);
}

} // namespace clutch
