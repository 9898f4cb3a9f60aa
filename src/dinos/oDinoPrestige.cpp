/*
 * Fills the card from the prestige count, where the collection card uses the copies owned: title,
 * ability value and points all follow from it. firstStep has to run before anything appears, since
 * draw shows nothing until computed is set. A tap hands the species to the prestige screen through
 * Flock's selected field.
 */
#include "dinos/oDinoPrestige.h"

#include "dinos/Collection.h"
#include "dinos/DinoRules.h"
#include "platform/Stage.h"
#include "state/Flock.h"
#include "stats/Catalogue.h"
#include "stats/Formulas.h"
#include "ui/NumberText.h"
#include "ui/Screens.h"

#include <cstddef>

namespace clutch {

namespace {
constexpr double kCountTop = 44, kPointsTop = 104;
// 13 either way puts the two lines at 31 and 57, so they are 26 px apart and both start above the
// points at 104.
constexpr double kCountLines = 13; // the two lines of a count too long for one, above and below kCountTop
constexpr const char* kCountPrefix = "PRESTIGE x";
constexpr const char* kCountWord = "PRESTIGE";
} // namespace

void oDinoPrestige::firstStep() {
    Stage& w = world();
    const GameState& gs = w.state();
    const Flock& flock = Flock::of(w);
    const CollectionRules rules = collectionRules(w);
    const StatRules& stats = rules.formulas.stats;
    prestigecount = entry(flock.dinoprestige, species);
    ability = dinoAbilityAssignPrestige(stats, species);
    basepoints = dinoPoints(stats, species);
    rarity = dinoRarity(species);
    title = dinoTitle(species, prestigecount);
    desc = std::string(dinoDesc(ability));
    valuetext = dinoValuetext(ability, dinoValuesPrestige(stats, species, prestigecount));
    points =
        dinoPrestigePoints(rules, species, prestigecount, pointboost(w.store(), gs, rarity, rules.formulas));
    computed = true;
}

void oDinoPrestige::tap(double tx, double ty) {
    if (!onList(ty)) return;
    if (tx > kRightPartStart && alpha >= kPrestigeMinOpacity) {
        // The screen switch carries no species of its own, so the choice is stored first.
        Flock::of(world()).selected = species;
        world().switchScreen(screens::kPrestige);
    }
}

void oDinoPrestige::draw(Canvas& c) {
    if (!computed || alpha <= 0) return;
    drawLeftPart(c);
    const std::string plain = kCountPrefix + numbertext(prestigecount),
                      brief = kCountPrefix + bignumber(prestigecount);
    // One line is kept if either spelling fits. The prefix is part of both, so its width counts
    // too, and drawRightText is given both to choose from.
    if (rightTextFits(c, plain) || rightTextFits(c, brief)) {
        drawRightText(c, plain, brief, kCountTop);
    } else { // "PRESTIGE" over "xN"
        drawRightText(c, kCountWord, kCountTop - kCountLines);
        drawRightText(c, "x" + numbertext(prestigecount), "x" + bignumber(prestigecount),
                      kCountTop + kCountLines);
    }
    drawRightText(c, numbertext(points), bignumber(points), kPointsTop);
}

} // namespace clutch
