// How the game asks for a sound effect: through the World's sound service, and only while the
// player has sound on.
#pragma once

#include "platform/Sound.h"
#include "platform/World.h"
#include "state/GameState.h"

namespace clutch {

inline void playSound(World& w, Sfx effect) {
    if (w.state().prefs.sound) w.sound().play(effect);
}

} // namespace clutch
