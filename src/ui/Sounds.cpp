#include "ui/Sounds.h"

#include "platform/Stage.h"
#include "state/GameState.h"

namespace clutch {

void playSound(Stage& w, Sfx effect) {
    const PlayerSettings& prefs = w.state().prefs;
    if (prefs.sound) w.sound().play(effect);
    if (prefs.vibration && vibrationMs(effect) > 0 && w.sound().canVibrate())
        w.sound().vibrate(vibrationMs(effect));
}

} // namespace clutch
