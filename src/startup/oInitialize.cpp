#include "startup/oInitialize.h"

#include "platform/World.h"
#include "state/SaveFiles.h"
#include "ui/Screens.h"

namespace clutch {

void oInitialize::create() {
    startupLoad(world().store(), world().state());
    world().switchScreen(screens::kEgg);
}

} // namespace clutch
