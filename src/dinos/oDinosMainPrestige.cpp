/*
 * Makes a card for each species whose dinoprestige entry is above zero, and a button one layer
 * number above the controller's own.
 */
#include "dinos/oDinosMainPrestige.h"

#include "dinos/oDinoPrestige.h"
#include "dinos/oDinosButtonDinos.h"
#include "platform/Stage.h"
#include "state/Flock.h"

#include <cstddef>

namespace clutch {

void oDinosMainPrestige::placeCards() {
    Stage& w = world();
    const Flock& flock = Flock::of(w);
    int k = 0;
    for (int s = 0; s < kSpeciesCount && static_cast<std::size_t>(s) < flock.dinoprestige.size(); ++s) {
        if (flock.dinoprestige[static_cast<std::size_t>(s)] <= 0) continue;
        // The position counts cards, not species, so a species never prestiged leaves no empty
        // place.
        auto& card = w.create<oDinoPrestige>(0, oDinoPrestige::startFor(k++), oDinoPrestige::kCardLayer);
        card.species = s;
        card.list = this;
    }
}

void oDinosMainPrestige::placeButton() {
    world().create<oDinosButtonDinos>(kButtonX, kButtonY, layer + 1);
}

} // namespace clutch
