/*
 * Draws what dinosaur cards have in common and fits their texts into fixed widths. A card's first
 * step has firstStep fill in its fields; after that a step only moves and fades the card, and the
 * draw helpers read those fields. They place things relative to x and y and use the card's alpha,
 * so the card travels and fades as one.
 */
#include "ui/DinoCard.h"

#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace clutch {

namespace {
constexpr int kMinTextSize = 20;
// Positions within the card, from its x (the face's left edge stands 10 px right of it) and top.
constexpr double kPictureX = 88, kPictureY = 74, kPictureScale = 2; // the species at double size
constexpr double kRarityX = 140, kRarityY = 124;                    // the picture's lower right corner
constexpr double kTextLeft = 164;
constexpr double kTitleTop = 12, kTitleWidth = 340;
constexpr double kDescTop = 50, kDescWrap = 350, kDescLine = 24;
constexpr double kValueTop = 104;
constexpr double kRightLeft = 520, kRightRight = 700;
constexpr Font kValueFont{Face::Bold, 24};
} // namespace

// Goes down one size at a time, so the result can still be too wide once it reaches 20 px; a
// caller that must know measures again.
TextStyle fitText(Canvas& c, std::string_view text, TextStyle st, double width) {
    while (st.font.size > kMinTextSize && c.measure(text, st).width > width) --st.font.size;
    return st;
}

FittedText fitNumberText(Canvas& c, std::string plain, std::string brief, const TextStyle& st, double width) {
    TextStyle fitted = fitText(c, plain, st, width);
    if (c.measure(plain, fitted).width <= width) return {std::move(plain), fitted};
    // The short form starts again from the full size in st, so it may come out larger than the
    // long text would have.
    fitted = fitText(c, brief, st, width);
    return {std::move(brief), fitted};
}

void DinoCard::create() {
    setSprite("spr_dinocard");
    subimage = kFaceLook;
    startY = y;
    // Fades by the starting position at once: a card made at y = 1030 begins at 1 - 30 / 75 = 0.6.
    alpha = fadeAt(y);
}

bool DinoCard::onList(double touchY) {
    return touchY >= kListTop && touchY < kFootTop;
}

double DinoCard::rightPartCentre() const {
    return x + (kRightLeft + kRightRight) / 2;
}

void DinoCard::drawLeftPart(Canvas& c) const {
    const auto& pics = world().pictures();
    c.sprite(*sprite, kFaceLook, x, y, SpriteStyle{1, 1, 0, {}, alpha});
    SpriteStyle pic{kPictureScale, kPictureScale, 0, {}, alpha};
    c.sprite(pics.get("sprDinos"), species, x + kPictureX, y + kPictureY, pic);
    c.sprite(pics.get("spr_rarities"), rarity, x + kRarityX, y + kRarityY, SpriteStyle{1, 1, 0, {}, alpha});

    TextStyle st;
    st.font = f_title;
    st.color = palette::kInk;
    st.alpha = alpha;
    c.text(title, x + kTextLeft, y + kTitleTop, fitText(c, title, st, kTitleWidth));

    TextStyle body = st;
    body.font = f_small;
    // Two lines of 24 px from 50 end at 98, just above the value text at 104.
    body.wrapWidth = kDescWrap;
    body.lineHeight = kDescLine;
    c.text(desc, x + kTextLeft, y + kDescTop, body);

    TextStyle value = st;
    value.font = kValueFont;
    c.text(valuetext, x + kTextLeft, y + kValueTop, value);
}

void DinoCard::drawRightText(Canvas& c, std::string_view text, double top) const {
    drawRightText(c, std::string(text), std::string(text), top);
}

bool DinoCard::rightTextFits(Canvas& c, std::string_view text) const {
    const TextStyle st = centred(f_title, palette::kInk);
    return c.measure(text, fitText(c, text, st, kRightRight - kRightLeft)).width <= kRightRight - kRightLeft;
}

void DinoCard::drawRightText(Canvas& c, std::string plain, std::string brief, double top) const {
    TextStyle st = centred(f_title, palette::kInk);
    st.alpha = alpha;
    const FittedText t = fitNumberText(c, std::move(plain), std::move(brief), st, kRightRight - kRightLeft);
    c.text(t.text, rightPartCentre(), y + top, t.style);
}

void DinoCard::step() {
    // computed is not set here: firstStep has to set it, or it would run again next step.
    if (!computed) firstStep();
    followList();
}

double DinoCard::entry(const std::vector<double>& list, int species) {
    // A negative species turns into a huge index here, so it reads 0 too.
    const auto i = static_cast<std::size_t>(species);
    return i < list.size() ? list[i] : 0.0;
}

} // namespace clutch
