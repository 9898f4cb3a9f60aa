// What the four card lists share (standard and premium upgrades, dinosaurs owned and
// prestiged): the list follows a drag anywhere on the screen and cannot be pulled down past
// its start; each card follows the list's offset and fades out over the 75 px below y = 1000.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class CardListController : public Entity {
  public:
    double drag = 0;     // the list's vertical offset; never above 0
    double dragprev = 0; // the touch's y at the latest drag event

    void dragStart(double x, double y) override;
    void dragMove(double x, double y) override;
};

class ListCard : public Entity {
  public:
    static constexpr double kFirstY = 100; // the first card's start position
    static constexpr double kSpacing = 156;
    static constexpr double kFadeFrom = 1000, kFadeOver = 75;

    double startY = 0;
    const CardListController* list = nullptr;

    // Card k of a list starts at x = 0, y = 100 + 156 k.
    static double startFor(int k) { return kFirstY + kSpacing * k; }
    // The opacity of a card standing at y: 1 down to y = 1000, nothing from y = 1075.
    static double fadeAt(double y) { return 1 - (y - kFadeFrom) / kFadeOver; }

  protected:
    // The per-step fade and follow, in that order: the opacity comes from the position
    // before this step's move, so it lags the list by one step.
    void followList();
};

} // namespace clutch
