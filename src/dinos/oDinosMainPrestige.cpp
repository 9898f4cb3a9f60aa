#include "dinos/oDinosMainPrestige.h"

#include "dinos/oDinoPrestige.h"
#include "dinos/oDinosButtonDinos.h"
#include "platform/Stage.h"
#include "state/GameState.h"

#include <cstddef>

namespace clutch {

void oDinosMainPrestige::placeCards() {
    Stage& w = world();
    const GameState& gs = w.state();
    int k = 0;
    for (int s = 0; s < kSpeciesCount && static_cast<std::size_t>(s) < gs.dinoprestige.size(); ++s) {
        if (gs.dinoprestige[static_cast<std::size_t>(s)] <= 0) continue;
        auto& card = w.create<oDinoPrestige>(0, oDinoPrestige::startFor(k++), oDinoPrestige::kCardLayer);
        card.species = s;
        card.list = this;
    }
}

void oDinosMainPrestige::placeButton() {
    world().create<oDinosButtonDinos>(kButtonX, kButtonY, layer + 1);
}

} // namespace clutch
