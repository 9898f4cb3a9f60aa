// What the two shop lists share: each is a card list (scrolling and fading as every card list
// does) that, when it is created, lays out one card per upgrade of its order, top to bottom.
#pragma once

#include "ui/CardList.h"

#include <span>

namespace clutch {

class UpgradeList : public CardListController {
  protected:
    // Card i of the order stands at the left edge, 100 + 156 i px from the top before scrolling.
    void build(std::span<const int> order);
};

} // namespace clutch
