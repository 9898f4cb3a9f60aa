/*
 * Maps a rarity to its reveal effect; 1 has no case and takes the default.
 */
#include "platform/Sound.h"

namespace clutch {

Sfx revealSound(int rarity) {
    switch (rarity) {
    case 2:
        return Sfx::RevealRare;
    case 3:
        return Sfx::RevealEpic;
    case 4:
        return Sfx::RevealLegendary;
    default:
        return Sfx::RevealCommon;
    }
}

} // namespace clutch
