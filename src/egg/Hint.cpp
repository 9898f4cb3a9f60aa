#include "egg/Hint.h"

#include "dinos/Collection.h"
#include "dinos/DinoRules.h"
#include "dinos/oDinodrop.h"
#include "egg/oEgg.h"
#include "income/oPiggybank.h"
#include "income/oTreasure.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"
#include "state/EggProgress.h"
#include "state/Flock.h"
#include "state/PlayerSettings.h"
#include "state/Wallet.h"
#include "stats/Refresh.h"
#include "stats/StatRules.h"
#include "stats/Upgrades.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Screens.h"
#include "ui/TabBar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace clutch {

namespace {
static_assert(Hint::kKinds == kHintNames.size(), "one stored name per hint");

// What each hint says and where its bubble stands (px, the bubble's centre): the egg's over the
// egg, with the hand at the egg's side pointing at it; the others at the height of the band
// above the piggybank and the chest, the tab hints over their tab, the hand between the
// piggybank and the chest pointing down at the tab.
struct HintRow {
    std::string_view text;
    double x, y;
};
// clang-format off
constexpr HintRow kRows[] = {
    {"Tap the egg!",                    360,  470},
    {"Something to buy",                  0,  965}, // x: over the shop's tab
    {"Your piggybank has gold: tap it", 270,  965},
    {"The chest is ready: tap it",      450,  965},
    {"A dinosaur can be prestiged",       0,  965}, // x: over the dinosaurs' tab
};
// clang-format on
static_assert(std::size(kRows) == Hint::kKinds, "one row per hint");

constexpr double kHandNextToEgg = 185;      // px right of the egg's centre, pointing left at it
constexpr double kHandOverTab = 1100;       // the hand's centre over a tab, pointing down at it
constexpr int kHandLeft = 0, kHandDown = 1; // spr_hand's looks
constexpr double kBob = 10;                 // px the hand moves to and fro...
constexpr double kBobSteps = 50;            // ...once in this many steps
constexpr double kPadding = 28;             // the text keeps this far from the bubble's ends
constexpr double kEdge = 8;                 // the bubble keeps this far from the screen's edges

bool on(const Stage& w, int screen) {
    return w.screen() == screen;
}

template <class Tab> const Tab* tab(const Stage& w) {
    return w.find<Tab>();
}
} // namespace

std::string_view Hint::text(int kind) {
    return kind >= 0 && kind < kKinds ? kRows[kind].text : std::string_view{};
}

void Hint::ensure(Stage& w) {
    if (!w.drawing() || PlayerSettings::of(w).hintsseen == kAllHintsSeen || w.find<Hint>()) return;
    w.create<Hint>(0, 0, kLayer);
}

void Hint::create() {
    lasting = true;
    setSprite("spr_hint");
    visible = false;
    clicksLeft_ = EggProgress::of(world()).eggclicksleft;
    seenBefore_ = PlayerSettings::of(world()).hintsseen;
}

bool Hint::due(int kind) const {
    const Stage& w = world();
    const Wallet& wallet = Wallet::of(w);
    const Flock& flock = Flock::of(w);
    switch (kind) {
    case kTapEgg:
        return on(w, screens::kEgg);
    case kShop: {
        const oTabUpgrades* t = tab<oTabUpgrades>(w);
        if (!t || t->owns(w.screen())) return false;
        SaveStore& store = const_cast<Stage&>(w).store();
        const StatRules& rules = w.economy<StatRules>();
        for (int u : kStandardUpgrades) {
            const UpgradeCard* card = upgradeCard(rules, u);
            const double level = load_upgrade(store, rules, u);
            if (card && level < card->maxLevel && wallet.gold >= upgradePrice(rules, u, level)) return true;
        }
        return false;
    }
    case kPiggybank: {
        const oPiggybank* bank = w.find<oPiggybank>();
        const StatSheet* stats = statSheet(w);
        return on(w, screens::kEgg) && bank && stats && bank->content > 0 &&
               bank->content >= stats->piggybank * kPiggybankFullSeconds;
    }
    case kChest: {
        const oTreasure* chest = w.find<oTreasure>();
        return on(w, screens::kEgg) && chest && chest->tleft <= 0;
    }
    case kPrestige: {
        const oTabDinos* t = tab<oTabDinos>(w);
        if (!t || t->owns(w.screen())) return false;
        const DinoRules& rules = w.economy<DinoRules>();
        for (std::size_t s = 0; s < flock.dinolist.size() && s < flock.dinoprestige.size(); ++s)
            if (flock.dinolist[s] > 0 && dinoPrestigeReady(rules, flock.dinolist[s], flock.dinoprestige[s]))
                return true;
        return false;
    }
    default:
        return false;
    }
}

bool Hint::done(int kind) const {
    const Stage& w = world();
    switch (kind) {
    case kTapEgg:
        return hatched_;
    case kShop:
        return on(w, screens::kUpgrades) || on(w, screens::kUpgradesPremium);
    case kPiggybank: {
        const oPiggybank* bank = w.find<oPiggybank>();
        return !bank || bank->content < piggyAtShow_;
    }
    case kChest: {
        const oTreasure* chest = w.find<oTreasure>();
        return chest && chest->tleft > 0;
    }
    case kPrestige: {
        const oTabDinos* t = tab<oTabDinos>(w);
        return t && t->owns(w.screen());
    }
    default:
        return true;
    }
}

void Hint::show(int kind) {
    showing = kind;
    leaving = false;
    age_ = 0;
    if (const oPiggybank* bank = world().find<oPiggybank>()) piggyAtShow_ = bank->content;
    visible = true;
    alpha = 0;
    place();
}

void Hint::markSeen() {
    Stage& w = world();
    PlayerSettings& prefs = PlayerSettings::of(w);
    prefs.hintsseen |= 1u << showing;
    storePlayerSettings(w.store(), prefs);
    leaving = true;
}

void Hint::place() {
    const Stage& w = world();
    const HintRow& row = kRows[showing];
    x = row.x;
    y = row.y;
    const Entity* t = showing == kShop       ? static_cast<const Entity*>(tab<oTabUpgrades>(w))
                      : showing == kPrestige ? static_cast<const Entity*>(tab<oTabDinos>(w))
                                             : nullptr;
    if (t) {
        const Box b = t->bbox();
        x = pointX_ = (b.left + b.right) / 2;
    }
    // Whole on the screen, however wide the text makes it.
    const double half = sprite->width * xscale / 2;
    x = std::clamp(x, half + kEdge, w.width() - half - kEdge);
}

void Hint::step() {
    Stage& w = world();
    // "Show hints again": the first hatch is yet to come, as for a new player.
    if (seenBefore_ & ~PlayerSettings::of(w).hintsseen) hatched_ = false;
    seenBefore_ = PlayerSettings::of(w).hintsseen;
    const double left = EggProgress::of(w).eggclicksleft;
    if (left > clicksLeft_) hatched_ = true; // a new egg: the last one hatched
    clicksLeft_ = left;

    const bool poll = w.stepCount() % kPollSteps == 0;
    // A dinosaur's reveal card has the player's eyes: no hint stands over it.
    const bool revealing = w.count<oDinodrop>() > 0;
    if (showing != kNone) {
        ++age_;
        if (leaving) {
            alpha -= 1.0 / kFadeSteps;
            if (alpha <= 0) {
                showing = kNone;
                visible = false;
                leaving = false;
            }
            return;
        }
        alpha = std::min(1.0, alpha + 1.0 / kFadeSteps);
        if (done(showing)) {
            markSeen();
        } else if (revealing || (poll && !due(showing))) {
            visible = false; // its moment has gone for now (another screen): it waits, unseen
            showing = kNone;
        } else {
            place();
        }
        return;
    }
    const unsigned seen = PlayerSettings::of(w).hintsseen;
    if (seen == kAllHintsSeen) {
        destroy();
        return;
    }
    if (!poll || revealing) return;
    for (int k = 0; k < kKinds; ++k) {
        if (seen & (1u << k) || !due(k)) continue;
        show(k);
        if (k == kTapEgg && hatched_) markSeen(); // already done: it leaves as it comes
        return;
    }
}

void Hint::tap(double, double) {
    if (showing != kNone && !leaving && visible) markSeen();
}

void Hint::draw(Canvas& c) {
    if (!visible || showing == kNone || alpha <= 0) return;
    Stage& w = world();
    const std::string_view line = kRows[showing].text;
    TextStyle st = centred(f_title, palette::kWhite);
    st.alpha = alpha;
    // The bubble widens to its text.
    xscale = std::max(1.0, (c.measure(line, st).width + 2 * kPadding) / sprite->width);
    place();
    SpriteStyle bubble;
    bubble.xscale = xscale;
    bubble.alpha = alpha;
    c.sprite(*sprite, 0, x, y, bubble);
    c.text(line, x, y, st);

    // The hand, moving to and fro towards what it points at unless motion is reduced.
    const bool still = PlayerSettings::of(w).reducemotion;
    const double bob =
        still ? 0 : kBob * std::sin(2 * std::numbers::pi * static_cast<double>(age_) / kBobSteps);
    const Sprite& hand = w.pictures().get("spr_hand");
    SpriteStyle look;
    look.alpha = alpha;
    if (showing == kTapEgg)
        c.sprite(hand, kHandLeft, w.width() / 2 + kHandNextToEgg - bob, oEgg::kHomeY, look);
    else if (showing == kShop || showing == kPrestige)
        c.sprite(hand, kHandDown, pointX_, kHandOverTab + bob, look);
}

} // namespace clutch
