#include "stats/oUpgrade.h"

#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Sound.h"
#include "platform/Stage.h"
#include "state/PlayerSettings.h"
#include "state/Wallet.h"
#include "stats/StatRules.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/PricePopup.h"
#include "ui/Sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace clutch {

namespace {
// The card's layout, from the top-left corner of its picture (700 x 148), which has a box for
// the icon at its left end and a panel for the price at its right end.
constexpr double kIconBoxLeft = 14, kIconBoxTop = 14, kIconBoxSize = 104;
constexpr double kPricePanelLeft = 488, kPricePanelWidth = 198, kPricePanelMargin = 8;
constexpr double kColumnGap = 12; // between the icon box, the texts and the price panel
constexpr double kTitleTop = 8;
constexpr double kTitleLine = 32; // at the title's full size; a long title shrinks, or wraps at 20 px
constexpr double kBlockGap = 2;   // between the title and the description
constexpr double kDescriptionLine = 22;
constexpr double kValueLine = 26;
constexpr double kValueBottom = 132; // the face's rim runs just below
constexpr double kPriceMiddle = 50;
constexpr double kLabelMiddle = 100;
constexpr double kCurrencyIconScale = 0.5;
constexpr double kCurrencyIconGap = 6;

constexpr double kSmallestText = f_small.size; // no text of the game is smaller
constexpr double kShrinkStep = 0.98;
constexpr Font kValueFont{Face::Bold, f_body.size};

// The answers to a press.
constexpr double kSpentLift = 24;     // the price spent starts above the new price, clear of it
constexpr double kPressDepth = 2;     // px the pressed price sits lower
constexpr double kPulseGrow = 0.12;   // the title's growth at the pulse's height
constexpr double kFlashAlpha = 0.45;  // the flash's opacity as it starts: the texts still read
constexpr double kShakeAmplitude = 8; // px, at the shake's start
constexpr double kShakePeriod = 6;    // steps of one shake to and fro
constexpr double kPi = std::numbers::pi;

constexpr const char* kEnhance = "ENHANCE";
constexpr const char* kMax = "MAX";
constexpr const char* kNoPrice = "-----";

// Shrinks a text that is too wide for its column, but never below the smallest text size;
// one still too wide at that size wraps within the column instead. Text does not shrink quite
// in proportion to its size (glyphs are fitted to whole pixels), hence the small extra steps.
void fitTo(Canvas& c, std::string_view text, TextStyle& st, double width) {
    const double smallest = kSmallestText / st.font.size;
    for (double w = c.measure(text, st).width; w > width; w = c.measure(text, st).width) {
        if (st.scale <= smallest) {
            st.wrapWidth = width / st.scale;
            return;
        }
        st.scale = std::max(smallest, st.scale * std::min(width / w, kShrinkStep));
    }
}
} // namespace

void oUpgrade::create() {
    setSprite("spr_upgradecard");
}

void oUpgrade::step() {
    followList();
    if (!computed) recompute();
    flash = std::max(0, flash - 1);
    pulse = std::max(0, pulse - 1);
    shake = std::max(0, shake - 1);
}

bool oUpgrade::onPrice(double px) const {
    return px >= world().width() - kBuyWidth && alpha > 0;
}

void oUpgrade::press(double px, double) {
    held = onPrice(px);
}

void oUpgrade::dragStart(double, double) {
    held = false;
}

void oUpgrade::releaseAnywhere(double, double) {
    held = false;
}

void oUpgrade::recompute() {
    computed = true;
    SaveStore& store = world().store();
    const StatRules& rules = world().economy<StatRules>();
    level = load_upgrade(store, rules, upgrade);
    const UpgradeCard* card = upgradeCard(rules, upgrade);
    if (!card) return; // the lists only hold upgrades that have a card
    factor = card->factor;
    baseCost = card->baseCost;
    maxLevel = card->maxLevel;
    currency = card->currency;
    price = upgradePrice(rules, upgrade, level);
    if (!world().drawing()) return; // the texts are only ever drawn
    priceText = atMax() ? kNoPrice : bignumber(price, PlayerSettings::of(world()).notation);
    title = std::string(card->title) + numbertext(level);
    description = card->description;
    valueText = upgradeValueText(store, rules, upgrade);
}

double& oUpgrade::wallet() const {
    Wallet& wallet = Wallet::of(world());
    return currency == Currency::Gems ? wallet.gems : wallet.gold;
}

bool oUpgrade::affordable() const {
    return !atMax() && wallet() >= price;
}

void oUpgrade::tap(double px, double) {
    if (px < world().width() - kBuyWidth) return;
    // A card faded out entirely cannot be seen; the tap is meant for what the player does see
    // there.
    if (alpha <= 0) return;
    // A tap may come before the first recompute, or right after a purchase in the same step:
    // judge it on what is stored, never on a price not yet computed or already paid.
    if (!computed) recompute();
    Stage& w = world();
    if (!affordable()) {
        playSound(w, Sfx::Unaffordable);
        shake = kShakeSteps;
        return;
    }
    playSound(w, Sfx::Purchase);
    flash = kFlashSteps;
    if (!PlayerSettings::of(w).reducemotion) pulse = kPulseSteps;
    if (w.drawing()) {
        auto& spent = w.create<PricePopup>(x - sprite->originX + kPricePanelLeft + kPricePanelWidth / 2,
                                           y - sprite->originY + kPriceMiddle - kSpentLift, layer + 1);
        spent.text = "-" + priceText;
        spent.color = currency == Currency::Gems ? palette::kGems : palette::kGold;
    }
    wallet() -= price;
    computed = false;
    upgrade_up(w.store(), w.economy<StatRules>(), w.state(), upgrade);
}

void oUpgrade::draw(Canvas& c) {
    if (!computed || alpha <= 0 || !visible) return; // nothing to show before the first recompute
    const Pictures& pics = world().pictures();
    const double left = x - sprite->originX, top = y - sprite->originY;

    SpriteStyle face;
    face.alpha = alpha;
    // The face and the frame over it go as one (the frame leaves the icon's box free), then the icon.
    c.spriteLayers(*sprite, {kFacePicture, affordable() ? kAffordablePicture : kUnaffordablePicture}, x, y,
                   face);
    const Sprite& icons = pics.get("sprUpgrades");
    const double iconInset = (kIconBoxSize - icons.width) / 2;
    c.sprite(icons, upgrade, left + kIconBoxLeft + iconInset, top + kIconBoxTop + iconInset, face);

    // The texts between the icon and the price.
    const double columnLeft = left + kIconBoxLeft + kIconBoxSize + kColumnGap;
    const double columnWidth = left + kPricePanelLeft - kColumnGap - columnLeft;
    const double columnMiddle = columnLeft + columnWidth / 2;

    TextStyle st;
    st.color = palette::kInk;
    st.alpha = alpha;
    st.halign = HAlign::Center;

    // The title takes one line, or two when even at the smallest size it is too long; the
    // description follows it and the value text stands at the foot.
    TextStyle titleStyle = st;
    titleStyle.font = f_title;
    titleStyle.lineHeight = kTitleLine;
    fitTo(c, title, titleStyle, columnWidth);
    const double titleBottom = top + kTitleTop + c.measure(title, titleStyle).height;
    if (pulse > 0) { // grows and shrinks back about its middle, the layout below staying put
        const double grow = kPulseGrow * std::sin(kPi * (kPulseSteps - pulse) / kPulseSteps);
        TextStyle pulsing = titleStyle;
        pulsing.scale *= 1 + grow;
        pulsing.valign = VAlign::Middle;
        c.text(title, columnMiddle, (top + kTitleTop + titleBottom) / 2, pulsing);
    } else {
        c.text(title, columnMiddle, top + kTitleTop, titleStyle);
    }

    TextStyle descriptionStyle = st;
    descriptionStyle.font = f_small;
    descriptionStyle.wrapWidth = columnWidth;
    descriptionStyle.lineHeight = kDescriptionLine;
    c.text(description, columnMiddle, titleBottom + kBlockGap, descriptionStyle);

    TextStyle valueStyle = st;
    valueStyle.font = kValueFont;
    valueStyle.valign = VAlign::Bottom;
    valueStyle.lineHeight = kValueLine;
    fitTo(c, valueText, valueStyle, columnWidth);
    c.text(valueText, columnMiddle, top + kValueBottom, valueStyle);

    drawPrice(c, left, top, st);
    if (flash > 0) {
        SpriteStyle glow;
        glow.alpha = std::min(1.0, alpha) * kFlashAlpha * flash / kFlashSteps; // an opacity above 1 is opaque
        c.sprite(*sprite, kFlashPicture, x, y, glow);
    }
}

// The price with its currency's icon just left of it, and what a press does.
void oUpgrade::drawPrice(Canvas& c, double left, double top, const TextStyle& st) {
    const Pictures& pics = world().pictures();
    if (held) {
        SpriteStyle pressed;
        pressed.alpha = alpha;
        c.sprite(*sprite, kPressedPicture, x, y, pressed);
        top += kPressDepth; // the price and its label sit lower, pressed in with the panel
    }
    const double buyMiddle = left + kPricePanelLeft + kPricePanelWidth / 2;
    const double buyWidth = kPricePanelWidth - 2 * kPricePanelMargin;
    TextStyle priceStyle = st;
    priceStyle.font = f_title;
    priceStyle.halign = HAlign::Left;
    priceStyle.valign = VAlign::Middle;
    TextStyle labelStyle = priceStyle;
    labelStyle.halign = HAlign::Center;
    // A refused press shakes the price from side to side, less and less, and shows it red.
    double shift = 0;
    if (shake > 0) {
        priceStyle.color = palette::kRed;
        if (!PlayerSettings::of(world()).reducemotion)
            shift = kShakeAmplitude * std::sin(2 * kPi * shake / kShakePeriod) * shake / kShakeSteps;
    }
    if (atMax()) {
        if (shake == 0) priceStyle.color = palette::kGreyText;
        labelStyle.color = palette::kGreyText;
        priceStyle.halign = HAlign::Center;
        c.text(priceText, buyMiddle + shift, top + kPriceMiddle, priceStyle);
        c.text(kMax, buyMiddle, top + kLabelMiddle, labelStyle);
        return;
    }
    const Sprite& icon = pics.get(currency == Currency::Gems ? "spr_gem" : "spr_coin");
    const double iconWidth = icon.width * kCurrencyIconScale;
    fitTo(c, priceText, priceStyle, buyWidth - iconWidth - kCurrencyIconGap);
    priceStyle.wrapWidth = 0; // a price stays on one line
    const double textWidth = c.measure(priceText, priceStyle).width;
    const double groupLeft = buyMiddle - (iconWidth + kCurrencyIconGap + textWidth) / 2 + shift;
    SpriteStyle half;
    half.xscale = half.yscale = kCurrencyIconScale;
    half.alpha = alpha;
    const double iconX = groupLeft + icon.originX * kCurrencyIconScale;
    const double iconY = top + kPriceMiddle + (icon.originY - icon.height / 2) * kCurrencyIconScale;
    c.sprite(icon, 0, iconX, iconY, half);
    c.text(priceText, groupLeft + iconWidth + kCurrencyIconGap, top + kPriceMiddle, priceStyle);
    labelStyle.color = palette::kGreenText;
    c.text(kEnhance, buyMiddle, top + kLabelMiddle, labelStyle);
}

} // namespace clutch
