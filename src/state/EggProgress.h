// The egg being hatched, part of the game's global values (state/GameState.h): how many clicks
// this egg took in all, how many are left, and what one click is worth.
#pragma once

namespace clutch {

class Stage;

struct EggProgress {
    double eggclicks = 10;
    double eggclicksleft = 10; // always whole
    double clickpower = 1;

    // The run's own (the World's global values).
    static EggProgress& of(Stage& w);
    static const EggProgress& of(const Stage& w);
};

} // namespace clutch
