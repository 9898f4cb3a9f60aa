// How the game asks for a sound effect: through the World's sound service, and only while the
// player has sound on.
#pragma once

#include "platform/Sound.h"

namespace clutch {

class World;

void playSound(World& w, Sfx effect);

} // namespace clutch
