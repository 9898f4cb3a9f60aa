#include "ui/Sounds.h"

#include "platform/World.h"
#include "state/GameState.h"

namespace clutch {

void playSound(World& w, Sfx effect) {
    if (w.state().prefs.sound) w.sound().play(effect);
}

} // namespace clutch
