// One card of the upgrade shop: it sells one upgrade, shows its name and level, what it does,
// what it gives now and at the next level, and the price of that next level. A tap on the
// card's right end (released without scrolling) buys one level when the player has enough gold (or gems) and
// the maximum is not reached; the card answers every press on its price (see below). The card follows its
// list's scroll and fades near the bottom of the screen.
//
// The card keeps what it shows and recomputes it from the store on the first step after its
// creation and after every purchase, never otherwise: a stored level only changes here while
// the shop is shown.
#pragma once

#include "platform/Canvas.h"
#include "stats/Upgrades.h"
#include "ui/CardList.h"

#include <string>

namespace clutch {

class oUpgrade final : public ListCard {
    CLUTCH_ENTITY(oUpgrade)
  public:
    static constexpr double kBuyWidth = 210; // the rightmost part of the screen that buys
    static constexpr int kFacePicture = 0, kAffordablePicture = 1, kUnaffordablePicture = 2;
    static constexpr int kNewCardMaxLevel = 100000;

    int upgrade = -1;      // the upgrade the card sells; set by the list right after creating it
    bool computed = false; // false: recompute on the next step
    double level = 0;
    double factor = 0, baseCost = 0;
    int maxLevel = kNewCardMaxLevel;
    Currency currency = Currency::Gold;
    double price = 0;
    std::string priceText;
    std::string title, description, valueText;

    // How a press answers, all of it look only: the price panel pressed in while the touch is
    // held on it; on a purchase the card flashes, its title (with the level) pulses and the
    // price spent floats up (a PricePopup); a refused press shakes the price (still and red
    // with reduced motion). Each counts down its steps.
    static constexpr int kFlashSteps = 20, kPulseSteps = 16, kShakeSteps = 18;
    static constexpr int kPressedPicture = 3, kFlashPicture = 4;
    bool held = false; // a touch went down on the price and has neither lifted nor dragged
    int flash = 0, pulse = 0, shake = 0;

    void create() override;
    void step() override;
    void press(double x, double y) override;
    void dragStart(double x, double y) override;
    void releaseAnywhere(double x, double y) override;
    void tap(double x, double y) override; // not press: a scroll that starts on a price buys nothing
    void draw(Canvas& c) override;

    // Reads the level from the store and rebuilds the price and the texts (only in a World that
    // draws: they are never read otherwise).
    void recompute();
    bool atMax() const { return level >= maxLevel; }
    // Whether a tap would buy now: enough of the card's currency and a level below the maximum.
    bool affordable() const;

  private:
    double& wallet() const;
    bool onPrice(double px) const; // where a tap buys, on a card that can be seen
    void drawPrice(Canvas& c, double left, double top, const TextStyle& st);
};

} // namespace clutch
