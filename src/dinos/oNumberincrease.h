// The count pop: "x" and the new count, starting four times its size and invisible, shrinking
// to its own size while it fades in over 60 steps, then gone.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class oNumberincrease final : public Entity {
    CLUTCH_ENTITY(oNumberincrease)
  public:
    double number = 0;

    void create() override;
    void step() override;
    void draw(Canvas& c) override;
};

} // namespace clutch
