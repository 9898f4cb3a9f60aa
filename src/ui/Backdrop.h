// The soft vertical gradient behind each screen, drawn behind everything else. Being on every
// screen, it also puts the save files' notice on show (ui/SaveNotice.h), whichever screen it is.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class Backdrop final : public Entity {
    CLUTCH_ENTITY(Backdrop)
  public:
    static constexpr int kLayer = -1000000;
    void step() override;
    void draw(Canvas& c) override;
};

} // namespace clutch
