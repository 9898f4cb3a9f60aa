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

Wallet& Wallet::of(Stage& w) {
    return w.state();
}
const Wallet& Wallet::of(const Stage& w) {
    return w.state();
}

EggProgress& EggProgress::of(Stage& w) {
    return w.state();
}
const EggProgress& EggProgress::of(const Stage& w) {
    return w.state();
}

Flock& Flock::of(Stage& w) {
    return w.state();
}
const Flock& Flock::of(const Stage& w) {
    return w.state();
}

Account& Account::of(Stage& w) {
    return w.state();
}
const Account& Account::of(const Stage& w) {
    return w.state();
}

PlayerSettings& PlayerSettings::of(Stage& w) {
    return w.state().prefs;
}
const PlayerSettings& PlayerSettings::of(const Stage& w) {
    return w.state().prefs;
}

} // namespace clutch
