// The player's online account, part of the game's global values (state/GameState.h): the name
// they chose and the id the score server issued for it (empty until it has).
#pragma once

#include <string>

namespace clutch {

class Stage;

struct Account {
    std::string username;
    std::string pid;

    // The run's own (the World's global values).
    static Account& of(Stage& w);
    static const Account& of(const Stage& w);
};

} // namespace clutch
