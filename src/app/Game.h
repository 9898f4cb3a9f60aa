// The game as the drivers see it: what each screen holds, and what happens when the
// application quits or goes to the background.
#pragma once

#include "platform/Stage.h"

namespace clutch {

ScreenTable makeScreenTable();

// The application is about to quit or go to the background, where the system may end it at
// any time: store the run as it stands (the clicks taken off the current egg included).
void suspendGame(Stage& world);

} // namespace clutch
