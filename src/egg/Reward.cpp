/*
 * Pays for a hatched egg along one of two paths, chosen by the egg's look. A normal egg's gold may
 * be raised by a critical, and its dinosaur has to be rolled for; any other look draws a gold
 * multiplier instead and gets its dinosaur without a roll. The rolls draw from the stage's one
 * rules() source, so their order decides which draw each one gets.
 */
#include "egg/Reward.h"

#include "achievements/Achievements.h"
#include "achievements/Progress.h"
#include "dinos/Grant.h"
#include "egg/EggRules.h"
#include "egg/oEgg.h"
#include "egg/oGemreward.h"
#include "platform/DebugLog.h"
#include "platform/Random.h"
#include "platform/Rounding.h"
#include "platform/Sound.h"
#include "platform/Stage.h"
#include "state/EggProgress.h"
#include "state/Saturate.h"
#include "state/Wallet.h"
#include "stats/GoldEarned.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/Screens.h"
#include "ui/Sounds.h"
#include "ui/oClickvalue.h"

#include <algorithm>

namespace clutch {

namespace {
constexpr double kGoldCritAbove = 300; // the gold critical's popup stands above the centre
constexpr int kGoldCritLayers = 10;
constexpr double kGoldCritAngle = -15; // turned 15 degrees clockwise
constexpr double kGoldCritAlpha = 1.5; // opaque for 50 steps, gone after 150
constexpr double kGrowing = -0.01;
constexpr int kGemLayers = 2;

// golddrop is a percentage that can only raise the pay: 250 gives 2.5, while 80 still gives 1.
double goldFactor(const oEgg& egg) {
    return std::max(1.0, egg.stats().golddrop / kPercent);
}

void gemRoll(oEgg& egg) {
    Stage& w = egg.world();
    if (w.rules().real(0, kPercent) <= egg.stats().gemchance) {
        // The added 1 makes a won roll pay a gem even when the draw is 0; the cast drops any
        // fraction of gemammount first.
        const double v =
            1 + static_cast<double>(w.rules().whole(static_cast<std::int64_t>(egg.stats().gemammount)));
        addSaturating(Wallet::of(w).gems, v);
        if (w.screen() == screens::kEgg) playSound(w, Sfx::Gem);
        if (w.drawing()) w.create<oGemreward>(egg.x, egg.y, egg.layer + kGemLayers).value = v;
    }
}

// The draw is taken even though a win only writes a log line; leaving it out would shift the rolls
// after it.
void logRoll(oEgg& egg, double chance, const char* line) {
    if (egg.world().rules().real(0, kPercent) <= chance) egg.world().log().line(line);
}

void payGold(oEgg& egg, double gain) {
    addSaturating(Wallet::of(egg.world()).gold, gain);
    if (egg.world().screen() == screens::kEgg) playSound(egg.world(), Sfx::Gold);
    // The achievement is passed the whole gain, whatever the saturating wallet could still take.
    addachievement(egg.world(), kGroupGold, gain);
}
} // namespace

void eggreward(oEgg& egg) {
    Stage& w = egg.world();
    const double eggclicks = EggProgress::of(w).eggclicks;

    GoldEarned* earned = w.findPart<GoldEarned>();
    if (egg.look == oEgg::Look::Normal) {
        double gain = roundNearest(goldFactor(egg) * eggclicks);
        if (earned) earned->eggs += gain;
        if (w.rules().real(0, kPercent) < egg.stats().goldcritchance) {
            const double plain = gain;
            gain = gain * egg.stats().goldcritammount / kPercent;
            // Only the extra counts as critical: 200 gold at 350% pays 700, with 200 under eggs
            // and 500 here.
            if (earned) earned->criticals += gain - plain;
            // Drawing decides the popup alone; the roll and the pay stand outside this check.
            if (w.drawing()) {
                auto& p = w.create<oClickvalue>(w.width() / 2, w.height() / 2 - kGoldCritAbove,
                                                egg.layer + kGoldCritLayers);
                p.value = "GOLD x" + numbertext(egg.stats().goldcritammount) + "%";
                p.color = palette::kGreen;
                p.setScale(1);
                p.speed = 0;
                p.shrinkspeed = kGrowing;
                p.angle = kGoldCritAngle;
                p.alpha = kGoldCritAlpha;
            }
        }
        payGold(egg, gain);
        gemRoll(egg);
        logRoll(egg, egg.stats().fossilchance, "Fossil found");
        if (w.rules().real(0, kPercent) <= egg.stats().dinochance) {
            w.log().line("Dino found");
            dinoreward(egg);
        }
        logRoll(egg, egg.stats().mysticchance, "Mystic found");
        return;
    }

    const EggRules& rules = w.economy<EggRules>();
    const double k = static_cast<double>(w.rules().whole(rules.rareGoldTop));
    // With 100 clicks, factor 1, k = 3 and rareGoldFactor 10 this pays 3000; k = 0 pays no gold.
    const double gain = roundNearest(goldFactor(egg) * eggclicks * k * rules.rareGoldFactor);
    if (earned) earned->eggs += gain;
    payGold(egg, gain);
    gemRoll(egg);
    logRoll(egg, egg.stats().fossilchance, "Fossil found");
    w.log().line("Dino found");
    dinoreward(egg, kBoostedOdds);
    logRoll(egg, egg.stats().mysticchance, "Mystic found");
}

} // namespace clutch
