#include "state/GameState.h"

#include "platform/World.h"

namespace clutch {

// The World keeps the global values as a part of the run, so the runtime needs no knowledge
// of what they hold: made on first use, discarded and made afresh after a restart.
GameState& Stage::state() {
    World& w = self();
    if (!w.state_) w.state_ = &part<GameState>();
    return *w.state_;
}

const GameState& Stage::state() const {
    return const_cast<Stage*>(this)->state();
}

} // namespace clutch
