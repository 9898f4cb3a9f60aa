// The soft vertical gradient behind each screen, drawn behind everything else.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class Backdrop final : public Entity {
    CLUTCH_ENTITY(Backdrop)
  public:
    static constexpr int kLayer = -1000000;
    void draw(Canvas& c) override;
};

} // namespace clutch
