/*
 * Takes a grant from draw to bookkeeping: a pool, a species from it, the hatch multipliers, the
 * stored count, then sounds, reveal cards, level marks, achievements and the stat refresh. The new
 * count is stored before a reveal card is made, because the card reads the collection on its first
 * step and works back to the old count from its gain. The count from before the grant is kept
 * aside so that the levels on both sides of it can be compared.
 */
#include "dinos/Grant.h"

#include "achievements/Achievements.h"
#include "achievements/Progress.h"
#include "dinos/DinoRules.h"
#include "dinos/oDinodrop.h"
#include "platform/DebugLog.h"
#include "platform/Random.h"
#include "platform/Sound.h"
#include "platform/Stage.h"
#include "state/Flock.h"
#include "state/Saturate.h"
#include "stats/Catalogue.h"
#include "stats/Levels.h"
#include "stats/Refresh.h"
#include "stats/StatSheet.h"
#include "ui/Palette.h"
#include "ui/Screens.h"
#include "ui/Sounds.h"
#include "ui/TabBar.h"
#include "ui/oClickvalue.h"

#include <string>

namespace clutch {

namespace {
constexpr double kPopupAbove = 200; // px above the screen's centre
constexpr int kPopupLayers = 10;
constexpr double kPopupAngle = 30;
constexpr double kPopupAlpha = 1.5;
constexpr double kGrowing = -0.01;

// Returns the popup so that a triple hatch following a double can relabel it instead of stacking a
// second one.
oClickvalue& hatchPopup(Entity& requester, const char* text, Color color) {
    Stage& w = requester.world();
    auto& p =
        w.create<oClickvalue>(w.width() / 2, w.height() / 2 - kPopupAbove, requester.layer + kPopupLayers);
    p.value = std::string(text);
    p.color = color;
    p.setScale(1);
    p.speed = 0;
    p.shrinkspeed = kGrowing;
    p.angle = kPopupAngle;
    p.alpha = kPopupAlpha;
    return p;
}
} // namespace

// The limits are tried in rising order, so a limit sees only the draws that the ones before it let
// through. With the defaults a draw of 6 fails legendary (1) and passes epic, while 7 to 40 is
// rare.
std::span<const int> grantPool(const DinoRules& rules, int d, bool boosted) {
    if (boosted)
        return d <= rules.boostedLegendaryUpTo ? std::span<const int>(kLegendaryPool)
                                               : std::span<const int>(kEpicPool);
    if (d <= rules.legendaryUpTo) return kLegendaryPool;
    if (d <= rules.epicUpTo) return kEpicPool;
    if (d <= rules.rareUpTo) return kRarePool;
    return kCommonPool;
}

std::span<const int> grantPool(int d, bool boosted) {
    return grantPool(DinoRules{}, d, boosted);
}

std::vector<int>& newdinolist(Stage& w) {
    return w.part<LevelUps>().newdinolist;
}

void dinoreward(Entity& requester, int oddsMode) {
    Stage& w = requester.world();
    const StatSheet* sheet = statSheet(w);
    if (!sheet) return; // no egg yet: the grant reads the run's chances
    Flock& flock = Flock::of(w);

    const DinoRules& odds = w.economy<DinoRules>();
    const auto pool =
        grantPool(odds, static_cast<int>(w.rules().whole(odds.poolDrawTop)), boostedOdds(oddsMode));
    // The top of the draw is included, hence the size less one: a pool of 3 is indexed 0 to 2.
    const int species =
        pool[static_cast<size_t>(w.rules().whole(static_cast<std::int64_t>(pool.size()) - 1))];
    const double c0 = flock.dinolist[static_cast<size_t>(species)];

    double amount = 1;
    oClickvalue* popup = nullptr;
    if (static_cast<double>(w.rules().whole(odds.hatchDrawTop)) <= sheet->doublehatchchance) {
        amount *= 2;
        addachievement(w, kGroupDoubleHatch, 1);
        if (w.drawing()) popup = &hatchPopup(requester, "DOUBLE HATCH", palette::kGreen);
    }
    // A separate draw, made whether or not the double hit, so both together give 1 * 2 * 3 = 6
    // copies.
    if (static_cast<double>(w.rules().whole(odds.hatchDrawTop)) < sheet->triplehatchchance) {
        amount *= 3;
        if (popup) {
            popup->value = std::string("TRIPLE HATCH");
            popup->color = palette::kRed;
        } else if (w.drawing()) {
            hatchPopup(requester, "TRIPLE HATCH", palette::kRed); // a triple alone shows its own
        }
    }

    flock.dinolist[static_cast<size_t>(species)] = std::min(c0 + amount, kLargestCount);
    if (amount > 1) w.log().line("MULTIHATCH: " + std::to_string(static_cast<int>(amount)));

    if (w.screen() == screens::kEgg) { // heard with the reveal cards, which show on the egg screen only
        if (amount > 1) playSound(w, Sfx::MultiHatch);
        playSound(w, revealSound(dinoRarity(species)));
    }

    // Going from 2 copies to 4 takes the level from 1 to 2, so both passes of the loop below mark
    // the species.
    const bool levelRose = dinoLevel(c0) != dinoLevel(c0 + amount);
    for (int i = 0; i < static_cast<int>(amount); ++i) {
        if (w.screen() == screens::kEgg) oDinodrop::reveal(requester, species, amount);
        if (levelRose) {
            newdinolist(w).push_back(species);
            requestBadge<oTabDinos>(w);
        }
    }
    addachievement(w, kGroupDinos, amount);
    // Comes after the count is stored, so the refresh works from the new collection.
    updatevalues(w);
}

} // namespace clutch
