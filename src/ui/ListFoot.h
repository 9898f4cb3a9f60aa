// The foot of a card list: an opaque band of the screen's own colour from its top down to the
// tab bar, drawn over the cards and under the list's buttons, so the cards slide under it.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class ListFoot final : public Entity {
    CLUTCH_ENTITY(ListFoot)
  public:
    static constexpr double kBottom = 1152; // the tab bar's top
    void draw(Canvas& c) override;
};

} // namespace clutch
