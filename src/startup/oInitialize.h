// The start screen's start-up entity: it loads the save store at the start of every run and
// then sends the player on to the egg screen.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class oInitialize final : public Entity {
    CLUTCH_ENTITY(oInitialize)
public:
    void create() override;
};

} // namespace clutch
