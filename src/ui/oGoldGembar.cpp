#include "ui/oGoldGembar.h"

#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"
#include "state/PlayerSettings.h"
#include "state/Wallet.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

namespace clutch {

namespace {
// Three columns: icon centre, then the value left-aligned just right of it, up to the next icon.
constexpr double kGoldIcon = 40, kGemsIcon = 300, kBonesIcon = 530;
constexpr double kTextGap = 32;
constexpr double kIconScale = 0.75;
// Each value stays inside its pill of the bar's picture, clear of the pill's rounded end.
constexpr double kGoldPillEnd = 232, kGemsPillEnd = 472, kBonesPillEnd = 712, kPillEndRoom = 14;
constexpr double kGoldField = kGoldPillEnd - kPillEndRoom - (kGoldIcon + kTextGap);
constexpr double kGemsField = kGemsPillEnd - kPillEndRoom - (kGemsIcon + kTextGap);
constexpr double kBonesField = kBonesPillEnd - kPillEndRoom - (kBonesIcon + kTextGap);
// Every glyph of a number in DejaVu Sans Bold is at most this wide, in ems (the digits are 0.696).
constexpr double kGlyphEm = 0.70;
constexpr double kSmallestText = 20; // px: no text is smaller

// Plain digits when they fit at the bar's size; the short form as soon as they would need a
// smaller one (eight tiny digits read worse than "12.35M").
void fitPlain(double n, Notation notation, double field, std::string& text, double& scale) {
    text = numbertext(n);
    scale = fitScale(text, f_gold, field);
    if (scale >= 1) return;
    text = bignumber(n, notation);
    scale = fitScale(text, f_gold, field);
    if (scale <= 0) scale = kSmallestText / f_gold.size;
}
} // namespace

double fitScale(const std::string& text, Font font, double width) {
    const double natural = kGlyphEm * font.size * static_cast<double>(text.size());
    if (natural <= width) return 1;
    const double scale = width / natural;
    return scale * font.size >= kSmallestText ? scale : 0;
}

void oGoldGembar::create() {
    setSprite("spr_goldgembar");
    makeTexts();
}

void oGoldGembar::step() {
    if (world().drawing()) makeTexts(); // only ever drawn
}

void oGoldGembar::makeTexts() {
    const Wallet& wallet = Wallet::of(world());
    const PlayerSettings& prefs = PlayerSettings::of(world());
    const Notation notation = prefs.notation;
    goldText = bignumber(wallet.gold, notation);
    goldScale = fitScale(goldText, f_gold, kGoldField);
    if (goldScale <= 0) goldScale = kSmallestText / f_gold.size;
    fitPlain(wallet.gems, notation, kGemsField, gemsText, gemsScale);
    fitPlain(wallet.bones, notation, kBonesField, bonesText, bonesScale);
}

void oGoldGembar::draw(Canvas& screen) {
    // The bar reads the same until an amount changes.
    const Box box = bbox();
    screen.steadyGroup(box.left, box.top, box.right, box.bottom, [this](Canvas& c) { drawBar(c); });
}

void oGoldGembar::drawBar(Canvas& c) const {
    drawSelf(c);
    const double line = y + sprite->height / 2;
    TextStyle st;
    st.font = f_gold;
    st.color = palette::kWhite;
    st.valign = VAlign::Middle;
    const auto& pics = world().pictures();
    SpriteStyle icon;
    icon.xscale = icon.yscale = kIconScale;
    const struct {
        const char* picture;
        double iconX;
        const std::string& text;
        double scale;
    } fields[] = {{"spr_coin", kGoldIcon, goldText, goldScale},
                  {"spr_gem", kGemsIcon, gemsText, gemsScale},
                  {"spr_bone", kBonesIcon, bonesText, bonesScale}};
    for (const auto& f : fields) {
        c.sprite(pics.get(f.picture), 0, f.iconX, line, icon);
        st.scale = f.scale;
        c.text(f.text, f.iconX + kTextGap, line, st);
    }
}

} // namespace clutch
