/*
 * Works out what the card shows in firstStep and keeps it in fields, which draw and tap then use
 * without reading the counts again. The prestigeready flag picks between two right-hand sides, the
 * offer or the copies, bar and points, and also decides whether a tap on that side does anything.
 * Until computed is set, draw leaves the card blank.
 */
#include "dinos/oDino.h"

#include "dinos/Collection.h"
#include "dinos/DinoRules.h"
#include "dinos/oDinosMain.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"
#include "state/Flock.h"
#include "stats/Catalogue.h"
#include "stats/Formulas.h"
#include "stats/Levels.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/Screens.h"

#include <cstddef>

namespace clutch {

namespace {
constexpr double kCountTop = 30, kBarTop = 62, kBarHeight = 20, kPointsTop = 112;
constexpr double kStepTop = 44, kOfferTop = 104; // "0->1" and "PRESTIGE"
constexpr double kBarLeft = 520;
constexpr double kBadgeX = 22, kBadgeY = 12; // over the card's top left corner
constexpr const char* kOffer = "PRESTIGE";

} // namespace

void oDino::firstStep() {
    Stage& w = world();
    const GameState& gs = w.state();
    const Flock& flock = Flock::of(w);
    const CollectionRules rules = collectionRules(w);
    const StatRules& stats = rules.formulas.stats;
    count = entry(flock.dinolist, species);
    prestigecount = entry(flock.dinoprestige, species);
    ability = dinoAbilityAssign(stats, species);
    basepoints = dinoPoints(stats, species);
    rarity = dinoRarity(species);

    level = dinoLevel(count);
    title = dinoTitle(species, count);
    desc = std::string(dinoDesc(ability));
    valuetext = dinoValuetext(ability, dinoValues(stats, species, count));
    points = dinoCopyPoints(stats, species, count, pointboost(w.store(), gs, rarity, rules.formulas));
    // A card whose main is null simply has no list to report its level to.
    if (main) main->levelSeen(level);
    levelpercent = dinoLevelpercent(count);
    prestigeready = dinoPrestigeReady(rules.dinos, count, prestigecount);
    computed = true;
}

// The badge and the offer have separate opacity limits, so a card that is still faint ignores the
// tap. Touches outside the list's band are dropped first, since a card can lie partly under the
// foot.
void oDino::tap(double tx, double ty) {
    if (!onList(ty)) return;
    if (tx < kLeftPartEnd && alpha >= kBadgeMinOpacity) badge = false;
    if (tx > kRightPartStart && alpha >= kPrestigeMinOpacity && prestigeready) {
        // Stored before the switch, so the choice is in place when the next screen starts.
        Flock::of(world()).selected = species;
        world().switchScreen(screens::kPrestige);
    }
}

void oDino::draw(Canvas& c) {
    if (!computed || alpha <= 0) return;
    drawLeftPart(c);
    if (prestigeready) {
        c.sprite(*sprite, kPrestigeLook, x, y, SpriteStyle{1, 1, 0, {}, alpha});
        // Both spellings are built whole, so the old and the new count share one notation: 2
        // prestiges read 2->3.
        drawRightText(c, numbertext(prestigecount) + "->" + numbertext(prestigecount + 1),
                      bignumber(prestigecount) + "->" + bignumber(prestigecount + 1), kStepTop);
        drawRightText(c, kOffer, kOfferTop);
    } else {
        drawRightText(c, "x" + numbertext(count), "x" + bignumber(count), kCountTop);
        const double top = y + kBarTop, bottom = top + kBarHeight;
        c.rect(x + kBarLeft, top, x + kBarLeft + kBarWidth, bottom, palette::kGrey, alpha);
        // Green is laid over the full-width grey at 1.8 px per percent, so 50 percent covers 90 of
        // the 180 px.
        c.rect(x + kBarLeft, top, x + kBarLeft + kBarWidth / kPercent * levelpercent, bottom, palette::kGreen,
               alpha);
        drawRightText(c, numbertext(points), bignumber(points), kPointsTop);
    }
    if (badge)
        c.sprite(world().pictures().get("spr_tabnotification"), 0, x + kBadgeX, y + kBadgeY,
                 SpriteStyle{1, 1, 0, {}, alpha});
}

} // namespace clutch
