#include "dinos/oDinosButtonDinos.h"

#include "platform/World.h"
#include "ui/Screens.h"

namespace clutch {

void oDinosButtonDinos::tap(double, double) {
    world().switchScreen(screens::kDinos);
}

} // namespace clutch
