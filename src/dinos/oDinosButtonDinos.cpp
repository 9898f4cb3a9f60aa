/*
 * A tap anywhere on the button switches to the dinos list screen.
 */
#include "dinos/oDinosButtonDinos.h"

#include "platform/Stage.h"
#include "ui/Screens.h"

namespace clutch {

void oDinosButtonDinos::tap(double, double) {
    world().switchScreen(screens::kDinos);
}

} // namespace clutch
