#include "state/GameState.h"

#include "platform/World.h"

namespace clutch {

// The World keeps the global values as a part of the run, so the runtime needs no knowledge
// of what they hold: made on first use, discarded and made afresh after a restart.
GameState& World::state() {
    if (!state_) state_ = &part<GameState>();
    return *state_;
}

const GameState& World::state() const {
    return const_cast<World*>(this)->state();
}

} // namespace clutch
