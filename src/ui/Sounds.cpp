/*
 * Plays an effect if sound is on and, independently, buzzes for it, so a muted player still feels
 * presses.
 */
#include "ui/Sounds.h"

#include "platform/Stage.h"
#include "state/PlayerSettings.h"

namespace clutch {

void playSound(Stage& w, Sfx effect) {
    const PlayerSettings& prefs = PlayerSettings::of(w);
    if (prefs.sound) w.sound().play(effect);
    if (prefs.vibration && vibrationMs(effect) > 0 && w.sound().canVibrate())
        w.sound().vibrate(vibrationMs(effect));
}

} // namespace clutch
