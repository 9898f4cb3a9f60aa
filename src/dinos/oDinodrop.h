// The reveal card of a granted dinosaur, one per copy, on the egg screen: it fades in below
// the middle of the screen reading "NEW DINO" or "DINO FOUND", shows the species with its
// rarity, title, ability and value, pops the count up by the grant after a second, and runs
// the level bar up to the new progress (through 100 and round again when the level rises).
// Cards of one grant lie one behind the other and close one after the other. At most three
// cards wait at a time: a copy granted beyond that is told on the last waiting card as
// "+N more" (it is counted, stored and badged all the same), so the cards stay recent and in
// front of the egg however fast grants come.
#pragma once

#include "platform/Entity.h"

#include <string>

namespace clutch {

struct TextStyle;

class oDinodrop final : public Entity {
    CLUTCH_ENTITY(oDinodrop)
  public:
    static constexpr int kCloseTimer = 0;
    static constexpr int kCountTimer = 1;
    static constexpr double kX = 360, kY = 850; // one place for every card, below the middle
    static constexpr int kLayersInFront = 100;
    static constexpr int kCloseSteps = 180, kCloseStepsPerCardBefore = 60;
    static constexpr int kCountSteps = 60;
    static constexpr double kFade = 0.05;
    static constexpr int kMostWaiting = 3;

    int species = 0;
    double gain = 1; // copies of the whole grant, the same on each of its cards
    std::string headline = "NEW DINO";
    double shownCount = 0; // the number of the count text, and of the points
    double cardCount = 0;  // the count whose title, description and value are shown
    int barPercent = 0;
    int targetPercent = 0;
    double points = 0;
    std::string title, desc, valuetext;
    bool closing = false;
    bool pressed = false;
    int more = 0; // copies granted while this was the last of the waiting cards

    // A card for one copy of a grant of `gain` copies, in front of the entity that asked; with
    // the most cards already waiting, the last of them takes the copy as one more.
    static oDinodrop& reveal(Entity& requester, int species, double gain);
    std::string moreText() const; // "+N more", or nothing
    // "xN", the count under the picture (and the count popping up there), in the short form
    // where it would reach the column beside it.
    static std::string countText(Canvas& c, double n, const TextStyle& st);

    void create() override;
    void step() override;
    void timer(int n) override;
    void press(double x, double y) override;
    void draw(Canvas& c) override;

  private:
    void fillIn();
    bool started_ = false;
};

} // namespace clutch
