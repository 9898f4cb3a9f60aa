// The player's currencies in play: gold, gems and bones, part of the game's global values
// (state/GameState.h). A file that reads or pays with them includes this header alone.
#pragma once

namespace clutch {

class Stage;

struct Wallet {
    double gold = 100;
    double gems = 200;
    double bones = 0;

    // The run's own (the World's global values).
    static Wallet& of(Stage& w);
    static const Wallet& of(const Stage& w);
};

} // namespace clutch
