// The game's global values: one set per run, made by the start-up load and living until the
// game restarts. They are the only copies in memory of the save keys they come from; the
// upgrade levels and the achievement table have no copy here and are read afresh from the
// save store by their owners. The World owns one GameState; nothing else keeps globals.
//
// They come in groups, each in a header of its own, so that a file that reads the gold does
// not rebuild when the account's fields change: the currencies (Wallet), the egg being hatched
// (EggProgress), the dinosaurs (Flock), the online account (Account) and the player's settings
// (PlayerSettings). A file that reads one group includes its header and reaches it through the
// World (`Wallet::of(world()).gold`); only what handles every value at once (the start-up load,
// `save`, the save keys' table, the state dump) includes this one.
#pragma once

#include "state/Account.h"
#include "state/EggProgress.h"
#include "state/Flock.h"
#include "state/PlayerSettings.h"
#include "state/Wallet.h"

namespace clutch {

struct GameState : Wallet, EggProgress, Flock, Account {
    bool loaded = false;  // the start-up load has run in this run
    PlayerSettings prefs; // from "settings.ini", read by the start-up load
};

} // namespace clutch
