// What the four card lists share (standard and premium upgrades, dinosaurs owned and
// prestiged): the list follows a drag anywhere on the screen and stops at both ends: it cannot
// be pulled down past its start, nor pushed up further than the offset that brings its last
// card just above the list's foot; a list that fits above the foot does not move. A release
// after a fast drag lets the list glide on, slowing down step by step, within the same ends.
// Each card follows the list's offset and fades out over the 75 px below y = 1000.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class CardListController : public Entity {
  public:
    static constexpr double kCardHeight = 148; // every list's card picture
    static constexpr double kFriction = 0.95;  // the glide keeps this much of its speed each step
    static constexpr double kStopSpeed = 0.5;  // px per step under which the glide stops
    static constexpr double kFollow = 0.5;     // the weight of the latest step in the drag's speed

    double drag = 0;     // the list's vertical offset; between `lowest` and 0
    double dragprev = 0; // the touch's y at the latest drag event
    double lowest = 0;   // the smallest offset: the last card's bottom at the foot's top
    double glide = 0;    // px per step the list moves on by itself after a release

    // The list holds `cards` cards from the first card's start, and its foot begins at `footTop`.
    void setExtent(int cards, double footTop);

    void dragStart(double x, double y) override;
    void dragMove(double x, double y) override;
    void releaseAnywhere(double x, double y) override;
    void step() override;

  private:
    void moveTo(double offset);

    double held_ = 0;     // the speed of the held drag, px per step, smoothed over the steps
    double lastDrag_ = 0; // the offset at the end of the previous step
    bool dragging_ = false;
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
