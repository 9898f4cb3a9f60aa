#include "ui/CardList.h"

namespace clutch {

void CardListController::dragStart(double, double y) {
    dragprev = y;
}

void CardListController::dragMove(double, double y) {
    drag += y - dragprev;
    dragprev = y;
    if (drag > 0) drag = 0;
}

void ListCard::followList() {
    alpha = fadeAt(y);
    y = startY + (list ? list->drag : 0);
}

} // namespace clutch
