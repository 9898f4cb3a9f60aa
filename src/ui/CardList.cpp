#include "ui/CardList.h"

#include <algorithm>
#include <cmath>

namespace clutch {

void CardListController::setExtent(int cards, double footTop) {
    lowest = cards > 0 ? std::min(0.0, footTop - (ListCard::startFor(cards - 1) + kCardHeight)) : 0;
    moveTo(drag);
}

void CardListController::moveTo(double offset) {
    drag = std::clamp(offset, lowest, 0.0);
}

void CardListController::dragStart(double, double y) {
    dragprev = y;
    dragging_ = true;
    glide = 0;
    held_ = 0;
    lastDrag_ = drag;
}

void CardListController::dragMove(double, double y) {
    moveTo(drag + y - dragprev);
    dragprev = y;
}

void CardListController::releaseAnywhere(double, double) {
    if (!dragging_) return;
    dragging_ = false;
    // The speed the finger had over the steps before it lifted: a drag made and lifted within
    // one step (a script's jump) is placed, not thrown.
    glide = std::abs(held_) < kStopSpeed ? 0 : held_;
}

void CardListController::step() {
    if (dragging_) {
        held_ = kFollow * (drag - lastDrag_) + (1 - kFollow) * held_;
    } else if (glide != 0) {
        moveTo(drag + glide);
        glide *= kFriction;
        // The glide ends at an end of the list, or once it is too slow to see.
        if (drag == lowest || drag == 0 || std::abs(glide) < kStopSpeed) glide = 0;
    }
    lastDrag_ = drag;
}

void ListCard::followList() {
    alpha = fadeAt(y);
    y = startY + (list ? list->drag : 0);
}

} // namespace clutch
