// The first-time hints: a short line in a dark bubble that tells a new player what to do next,
// each shown once per player (the seen ones are kept in the player's settings, which a full
// reset leaves alone; the settings panel's "Show hints again" forgets them, and they come back
// from the next time the egg screen shows). In order:
//   "Tap the egg!", with a pointing hand, on the egg screen until the first hatch;
//   "Something to buy", at the shop's tab, once an upgrade is affordable, until the shop opens;
//   the piggybank's line once it holds half a minute's gold, until it is emptied;
//   the chest's line once it is ready, until it is opened;
//   the prestige line at the dinosaurs' tab once a species can be prestiged, until their list
//   opens.
// One hint shows at a time, the first of those not yet seen whose moment has come, and none
// while a dinosaur's reveal card is up. It goes away by itself once done, or at a tap on it,
// and is then stored as seen. With reduced
// motion the bubble and the hand stand still.
//
// One Hint lives while any hint is unseen: the egg makes it when the egg screen starts, and it
// removes itself once every hint is seen. It only looks: nothing of the rules reads it.
#pragma once

#include "platform/Entity.h"
#include "state/PlayerSettings.h"

#include <string_view>

namespace clutch {

class Hint final : public Entity {
    CLUTCH_ENTITY(Hint)
  public:
    enum Kind { kTapEgg, kShop, kPiggybank, kChest, kPrestige, kKinds };
    static constexpr int kNone = -1;
    static constexpr int kLayer = 400;    // over the screen and its bars, under the popups
    static constexpr int kPollSteps = 15; // how often the moments are looked at
    static constexpr int kFadeSteps = 15; // in and out
    static constexpr double kPiggybankFullSeconds = 30;

    int showing = kNone;  // the hint on show, or none
    bool leaving = false; // done: fading out

    // Makes the Hint if a hint is still to be seen and there is none yet; nothing in a run
    // that nothing draws.
    static void ensure(Stage& w);
    static std::string_view text(int kind);

    void create() override;
    void step() override;
    void tap(double x, double y) override;
    void draw(Canvas& c) override;

  private:
    bool due(int kind) const;  // the hint's moment has come
    bool done(int kind) const; // what it asks for is done
    void show(int kind);
    void markSeen();
    void place();

    double clicksLeft_ = 0; // the egg's clicks left at the last step: a rise is a hatch
    bool hatched_ = false;
    unsigned seenBefore_ = 0; // the seen hints at the last step: fewer now, and they start over
    double piggyAtShow_ = 0;
    double pointX_ = 0; // where the hand points, over a tab
    int age_ = 0;       // steps since the hint showed
};

} // namespace clutch
