#include "egg/oEgg.h"

#include "achievements/Achievements.h"
#include "achievements/Progress.h"
#include "dinos/Grant.h"
#include "egg/EggRules.h"
#include "egg/Hint.h"
#include "egg/Reward.h"
#include "egg/StatsPanel.h"
#include "egg/oBone.h"
#include "egg/oParticle.h"
#include "egg/oSchaltflache.h"
#include "income/oPiggybank.h"
#include "platform/Random.h"
#include "platform/Rounding.h"
#include "platform/Stage.h"
#include "state/EggProgress.h"
#include "state/PlayerSettings.h"
#include "state/Saturate.h"
#include "state/SaveFiles.h"
#include "stats/Refresh.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/Screens.h"
#include "ui/Sounds.h"
#include "ui/oClickvalue.h"

#include <algorithm>
#include <cmath>

namespace clutch {

namespace {
constexpr double kShakeOnPress = 10; // steps of wobble a press gives at least
constexpr double kShakeMax = 20;     // a critical press doubles the wobble up to this
constexpr double kShakePerScale = 100;
constexpr double kWobbleDegrees = 5; // the picture turns within +-5 degrees while it wobbles
constexpr double kGrowthPerStep = 0.01;
constexpr int kPopupSpread = 320, kPopupOffset = 160; // value popups land within +-160 px
constexpr double kPopupScalePerShake = 10;
constexpr double kBoneSteps = 36000, kBoneStepsSpread = 1000; // a bone every ten minutes or so...
constexpr double kBoneMargin = 100;                           // ...coming in from beyond an edge
constexpr double kBoneTop = 200, kBoneBand = 800;
constexpr int kBoneLayers = 10;
} // namespace

void oEgg::create() {
    lasting = true;
    setSprite("sprEgg");
    shake = 0;
    autoclick = 0;
    look = Look::Normal;
    subimage = static_cast<int>(look);
    newdinolist(world()).clear();
    updatevalues(world());
    world().create<oPiggybank>(oPiggybank::kHomeX, oPiggybank::kHomeY, layer + 1);
    tindex = 1;
    armAutoclick();
}

StatSheet& oEgg::stats() const {
    return world().part<StatSheet>();
}

void oEgg::armAutoclick() {
    setTimer(kAutoclickTimer, stats().autoclickinterval);
}

void oEgg::screenStart(int screen) {
    if (screen != screens::kEgg) {
        alpha = 0;
        x = kOffscreenX;
        return;
    }
    alpha = 1;
    x = world().width() / 2;
    stats().clickpower = EggProgress::of(world()).clickpower;
    updatevalues(world());
    oSchaltflache::makeRow(world(), tindex);
    Hint::ensure(world()); // a first-time hint may still be due
}

void oEgg::press(double, double) {
    pressEgg(false);
}

bool oEgg::key(std::string_view name) {
    // As a touch would: only an egg on show, and one grown enough to be touched.
    if ((name != "Space" && name != "Return") || !onScreen() || !visible || bbox().empty()) return false;
    press(x, y);
    return true;
}

void oEgg::timer(int n) {
    if (n == kBoneTimer) {
        boneTimer();
        return;
    }
    if (n != kAutoclickTimer) return;
    autoclick = 1;
    pressEgg(true);
    autoclick = 0;
    if (EggProgress::of(world()).eggclicksleft > 0) armAutoclick();
}

void oEgg::boneTimer() {
    Stage& w = world();
    setTimer(kBoneTimer, (kBoneSteps - w.rules().real(0, kBoneStepsSpread)) * stats().bonespawn);
    const double bx = w.rules().whole(1) == 0 ? -kBoneMargin : w.width() + kBoneMargin;
    auto& bone = w.create<oBone>(bx, kBoneTop + w.rules().real(0, kBoneBand), layer + kBoneLayers);
    bone.value = stats().boneminvalue + 1 +
                 static_cast<double>(
                     w.rules().whole(static_cast<std::int64_t>(stats().bonemaxvalue - stats().boneminvalue)));
}

void oEgg::pressEgg(bool byAutoclicker) {
    Stage& w = world();
    EggProgress& progress = EggProgress::of(w);

    double p;
    if (!byAutoclicker) {
        p = stats().minclickpower +
            w.rules().real(0, std::max(1.0, stats().maxclickpower) - stats().minclickpower);
        setachievement(w, kGroupClickpower, p); // as rolled: before a critical and before rounding
        addachievement(w, kGroupPresses, 1);
    } else {
        p = stats().minautoclickpower +
            w.rules().real(0, stats().autoclickerpower - stats().minautoclickpower);
    }

    shake = std::max(shake, kShakeOnPress);

    const bool critical = w.rules().real(0, kPercent) < stats().criticalchance;
    if (critical) {
        p = p * std::max(1.0, stats().criticalmultiplier / kPercent);
        shake = std::min(2 * shake, kShakeMax);
        addachievement(w, kGroupCriticals, 1);
    }

    p = roundNearest(p);
    stats().clickpower = p;
    addSaturating(progress.eggclicksleft, -p);

    if (w.drawing()) {
        auto& popup = w.create<oClickvalue>(
            x + static_cast<double>(w.looks().whole(kPopupSpread) - kPopupOffset),
            y + static_cast<double>(w.looks().whole(kPopupSpread) - kPopupOffset), layer + 1);
        popup.value = p;
        popup.setScale(shake / kPopupScalePerShake);
    }

    if (!byAutoclicker) playSound(w, critical ? Sfx::Critical : Sfx::Press);
    if (progress.eggclicksleft <= 0) hatch();
}

void oEgg::hatch() {
    Stage& w = world();
    EggProgress& progress = EggProgress::of(w);

    addachievement(w, kGroupHatches, 1);
    if (w.screen() == screens::kEgg) playSound(w, Sfx::Hatch); // unheard while the egg is away
    eggreward(*this); // may grant a dinosaur, which refreshes the stat sheet used below

    const EggRules& egg = w.economy<EggRules>();
    addSaturating(progress.eggclicks,
                  std::max(egg.minGrowth, egg.growthShare * progress.eggclicks) * egg.growth);
    progress.eggclicksleft =
        saturate(std::ceil(progress.eggclicks - stats().clickreduction / kPercent * progress.eggclicks),
                 progress.eggclicks);

    deathparticle(*this); // still in the look of the egg that hatched

    if (w.rules().whole(egg.rareRollTop) < stats().rareeggchance) {
        progress.eggclicksleft =
            saturate(egg.rareSizeFactor * progress.eggclicksleft, progress.eggclicksleft);
        look = Look::Rare;
    } else {
        look = Look::Normal;
    }
    subimage = static_cast<int>(look);

    armAutoclick();
    setScale(0);
    save(w);
}

void oEgg::step() {
    if (shake > 0) {
        // Reduced motion keeps the egg upright; it still swells with each press.
        angle = PlayerSettings::of(world()).reducemotion
                    ? 0
                    : world().looks().real(-kWobbleDegrees, kWobbleDegrees);
        shake -= 1;
        if (shake <= 0) {
            shake = 0;
            angle = 0;
        }
    }
    if (xscale >= 1) {
        setScale(1 + shake / kShakePerScale);
    } else {
        // Grows from nothing to full size in 100 steps; the last hundredth snaps to 1 so the
        // count does not depend on how 0.01 adds up in binary.
        const double grown = xscale + kGrowthPerStep;
        setScale(grown > 1 - kGrowthPerStep / 2 ? 1.0 : grown);
    }
}

void oEgg::draw(Canvas& c) {
    drawSelf(c);
    if (alpha <= 0) return;
    TextStyle st = centred(f_egg, palette::kBlack);
    st.alpha = alpha;
    c.text(numbertext(std::max(0.0, EggProgress::of(world()).eggclicksleft)), x, y + kClicksTextBelow, st);
    drawStatsPanel(c, *this);
}

} // namespace clutch
