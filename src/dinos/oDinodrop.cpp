/*
 * Shows a granted species on a card that counts up from the old number of copies to the new one.
 * The first step reads the collection and takes the gain off again; the count timer puts it back
 * and gives the bar a target; when the bar gets there, the title and ability value catch up.
 * shownCount drives the points and the bar, while cardCount drives the title and value and lags
 * until the bar is done. The close timer or a press starts the fade that ends in the card's
 * destruction.
 */
#include "dinos/oDinodrop.h"

#include "dinos/oNumberincrease.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Rounding.h"
#include "platform/Stage.h"
#include "state/Flock.h"
#include "state/PlayerSettings.h"
#include "stats/Catalogue.h"
#include "stats/Formulas.h"
#include "stats/Levels.h"
#include "stats/StatRules.h"
#include "ui/DinoCard.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/oClickvalue.h"

namespace clutch {

namespace {
constexpr int kFullBar = 100;
// The width and the px per percent belong together: 100 percent times 1.8 is the full 180.
constexpr double kBarWidth = 180, kBarPxPerPercent = 1.8, kBarHeight = 18;
constexpr double kPictureScale = 2;
// Layout, from the card's centre.
constexpr double kHeadlineAbove = 178;
constexpr double kHeadlineShade = 0.65; // of the rarity colour, behind the headline
constexpr double kPictureDx = -180, kPictureDy = -20;
constexpr double kBadgeDx = 52, kBadgeDy = -52;        // the rarity badge at the picture's corner
constexpr double kColumnDx = -104, kColumnWidth = 350; // the column ends inside the card
constexpr double kTitleDy = -118, kDescDy = -80, kValueDy = 10;
constexpr double kBarDy = 62, kCountDy = 100, kPointsDy = 100;
constexpr double kMoreDx = 224; // "+N more" ends inside the card's inner frame
constexpr double kLineHeight = 24;
constexpr double kGap = 12; // between the count or the points and their neighbours
// Works out to 2 * 76 - 24 = 128, or 64 px either side of the picture's middle, which stops 12 px
// short of the text column.
constexpr double kCountWidth = 2 * (kColumnDx - kPictureDx) - 2 * kGap; // centred under the picture
constexpr Color kBarFill = palette::kGreen, kBarRest = {0xD0, 0xD0, 0xD0, 255};
} // namespace

// Cards already fading out do not count towards the waiting limit, but they do count in before, so
// they still lower the new card's layer and shift its closing time. At the limit no card is made:
// the last waiting one counts the extra copy in more and is returned instead.
oDinodrop& oDinodrop::reveal(Entity& requester, int species, double gain) {
    Stage& w = requester.world();
    const std::vector<oDinodrop*> cards = w.findAll<oDinodrop>();
    oDinodrop* lastWaiting = nullptr;
    int waiting = 0;
    for (oDinodrop* c : cards)
        if (!c->closing) {
            ++waiting;
            lastWaiting = c;
        }
    if (waiting >= kMostWaiting) {
        ++lastWaiting->more;
        return *lastWaiting;
    }
    const int before = static_cast<int>(cards.size());
    auto& card = w.create<oDinodrop>(kX, kY, requester.layer + kLayersInFront - before);
    card.species = species;
    card.gain = gain;
    card.setTimer(kCloseTimer, kCloseSteps + kCloseStepsPerCardBefore * before);
    return card;
}

void oDinodrop::create() {
    setSprite("spr_dinodrop");
    alpha = 0;
    headline = "NEW DINO";
    setTimer(kCountTimer, kCountSteps);
}

// The bar is set to its target here, so a call also ends its run. A percentage that rounds to 0
// becomes 1, which leaves a sliver of 1.8 px showing.
void oDinodrop::fillIn() {
    Stage& w = world();
    const FormulaRules rules = formulaRules(w);
    const int ability = dinoAbilityAssign(rules.stats, species);
    title = dinoTitle(species, cardCount);
    desc = std::string(dinoDesc(ability));
    valuetext = dinoValuetext(ability, dinoValues(rules.stats, species, cardCount));
    points = roundNearest(dinoPoints(rules.stats, species) * shownCount *
                          pointboost(w.store(), w.state(), dinoRarity(species), rules));
    barPercent = targetPercent = static_cast<int>(roundNearest(dinoLevelpercent(shownCount)));
    if (barPercent == 0) barPercent = targetPercent = 1;
}

void oDinodrop::timer(int n) {
    if (n == kCloseTimer) {
        closing = true;
        return;
    }
    if (n != kCountTimer) return;
    Stage& w = world();
    shownCount += gain;
    const FormulaRules rules = formulaRules(w);
    points = roundNearest(dinoPoints(rules.stats, species) * shownCount *
                          pointboost(w.store(), w.state(), dinoRarity(species), rules));
    // The target may be lower than the bar: going from 2 copies to 3 takes it from 50 to 0, the
    // start of the next level, and the bar gets there by running through 100.
    targetPercent = static_cast<int>(roundNearest(dinoLevelpercent(shownCount)));
    w.create<oNumberincrease>(x + kPictureDx, y + kCountDy, layer + 1).number = shownCount;
    if (targetPercent == barPercent) {
        // Nothing for the bar to run: show the new count's title and value all the same.
        cardCount += gain;
        fillIn();
    }
}

void oDinodrop::press(double, double) {
    pressed = true;
}

void oDinodrop::step() {
    // Left to the first step because reveal sets species and gain only after the card is made. The
    // collection already holds the grant by then, so the gain is subtracted to get the starting
    // count.
    if (!started_) {
        started_ = true;
        const double c = Flock::of(world()).dinolist[static_cast<size_t>(species)];
        if (c > 1) headline = "DINO FOUND";
        shownCount = cardCount = c - gain;
        fillIn();
    }
    // The bar moves one percent per step and wraps from 100 to 0, so a run from 50 to a target of
    // 0 takes 51 steps. fillIn then lifts that 0 to 1.
    if (barPercent != targetPercent) {
        barPercent += 1;
        if (barPercent > kFullBar) barPercent = 0;
        if (barPercent == targetPercent) {
            cardCount += gain;
            fillIn();
        }
    }
    if (pressed) closing = true;
    if (closing) {
        alpha -= kFade;
        // A small tolerance ends the fade, since repeated subtraction of a fraction may not land
        // exactly on 0.
        if (alpha <= kFadeEpsilon) destroy();
    } else if (alpha < 1) {
        alpha = std::min(1.0, alpha + kFade);
    }
}

std::string oDinodrop::moreText() const {
    return more > 0 ? "+" + numbertext(more) + " more" : std::string();
}

std::string oDinodrop::countText(Canvas& c, double n, const TextStyle& st) {
    return fitNumberText(c, "x" + numbertext(n), "x" + bignumber(n), st, kCountWidth).text;
}

void oDinodrop::draw(Canvas& c) {
    TextStyle head = centred(f_title, palette::kWhite);
    head.scale = 1.4;
    // The headline always shows at full opacity, on a backing of its own.
    const double hy = y - kHeadlineAbove;
    const TextSize hs = c.measure(headline, head);
    // A deeper shade of the rarity colour, so the white headline reads on every rarity.
    const Color band = palette::rarityColor(dinoRarity(species));
    // The cast drops the fraction: 255 * 0.65 is 165.75 and becomes 165.
    const auto deeper = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * kHeadlineShade); };
    c.rect(x - hs.width / 2 - 16, hy - hs.height / 2 - 4, x + hs.width / 2 + 16, hy + hs.height / 2 + 4,
           Color{deeper(band.r), deeper(band.g), deeper(band.b), 255}, 1);
    c.text(headline, x, hy, head);

    if (alpha <= 0) return;
    drawSelf(c);
    const auto& pics = world().pictures();
    SpriteStyle pic;
    pic.xscale = pic.yscale = kPictureScale;
    pic.alpha = alpha;
    c.sprite(pics.get("sprDinos"), species, x + kPictureDx, y + kPictureDy, pic);
    SpriteStyle badge;
    badge.alpha = alpha;
    c.sprite(pics.get("spr_rarities"), dinoRarity(species), x + kPictureDx + kBadgeDx,
             y + kPictureDy + kBadgeDy, badge);

    const double left = x + kColumnDx;
    TextStyle t;
    t.font = f_title;
    t.color = palette::kInk;
    t.alpha = alpha;
    c.text(title, left, y + kTitleDy, fitText(c, title, t, kColumnWidth)); // long names stay on the card
    TextStyle d;
    d.font = f_small;
    d.color = palette::kInk;
    d.alpha = alpha;
    d.wrapWidth = kColumnWidth;
    d.lineHeight = kLineHeight;
    c.text(desc, left, y + kDescDy, d);
    TextStyle v = t;
    v.color = palette::kGreenText;
    c.text(valuetext, left, y + kValueDy, v);

    const double by = y + kBarDy;
    c.rect(left, by, left + kBarWidth, by + kBarHeight, kBarRest, alpha);
    c.rect(left, by, left + kBarPxPerPercent * barPercent, by + kBarHeight, kBarFill, alpha);

    TextStyle count = t;
    count.halign = HAlign::Center;
    count.valign = VAlign::Middle;
    // A running oNumberincrease is created at this same spot, so the count gives way to it. The
    // check covers the whole world: one such number hides the count on every card.
    if (world().count<oNumberincrease>() == 0)
        c.text(countText(c, shownCount, count), x + kPictureDx, y + kCountDy, count);
    TextStyle pts = t;
    pts.font = f_body;
    pts.valign = VAlign::Middle;
    TextStyle rest = pts;
    rest.halign = HAlign::Right;
    // The points keep clear of "+N more" at the card's right.
    const double room =
        more > 0 ? kMoreDx - kColumnDx - c.measure(moreText(), rest).width - kGap : kColumnWidth;
    const Notation notation = PlayerSettings::of(world()).notation;
    // With a "+N more" text 90 px wide, room is 224 + 104 - 90 - 12 = 226 px instead of 350.
    const FittedText p = fitNumberText(c, amounttext(points, notation) + " points",
                                       bignumber(points, notation) + " points", pts, room);
    c.text(p.text, left, y + kPointsDy, p.style);
    if (more > 0) c.text(moreText(), x + kMoreDx, y + kPointsDy, rest);
}

} // namespace clutch
