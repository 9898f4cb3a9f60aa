/*
 * Creates one oUpgrade card per entry of the order, links each back to this list, and passes the
 * card count on as the list's extent.
 */
#include "stats/UpgradeList.h"

#include "platform/Stage.h"
#include "stats/UpgradesButton.h"
#include "stats/oUpgrade.h"

namespace clutch {

void UpgradeList::build(std::span<const int> order) {
    for (int k = 0; k < static_cast<int>(order.size()); ++k) {
        auto& card = world().create<oUpgrade>(0, ListCard::startFor(k), layer);
        card.startY = card.y;
        card.list = this;
        card.upgrade = order[static_cast<size_t>(k)];
    }
    setExtent(static_cast<int>(order.size()), UpgradesButton::kFootTop);
}

} // namespace clutch
