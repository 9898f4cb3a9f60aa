// How the game asks for a sound effect: through the World's sound service, and only while the
// player has sound on. A press and a hatch are felt too, where the device vibrates and the
// player has vibration on: a tick for a press, a longer buzz for a hatch.
#pragma once

#include "platform/Sound.h"

namespace clutch {

constexpr int kPressBuzzMs = 8, kHatchBuzzMs = 35;

constexpr int vibrationMs(Sfx effect) {
    return effect == Sfx::Press || effect == Sfx::Critical ? kPressBuzzMs
           : effect == Sfx::Hatch                          ? kHatchBuzzMs
                                                           : 0;
}

class Stage;

void playSound(Stage& w, Sfx effect);

} // namespace clutch
