#include "state/SaveFiles.h"

#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"
#include "platform/Stage.h"

#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/SaveDisk.h"
#include "platform/Services.h"
#include "state/Backups.h"
#include "state/GameState.h"
#include "state/Saturate.h"
#include "state/SaveKeys.h"

#include <algorithm>
#include <cmath>

namespace clutch {

using namespace keys;

namespace {
// A stored list as the game uses it: one entry per species at least (a longer stored list
// stays whole), each within its key's bounds.
std::vector<double> loadList(const IniFile& f, const SaveKey& k) {
    std::vector<double> list = f.list(k.section, k.key);
    for (double& n : list) n = std::clamp(n, k.least, k.most);
    if (list.size() < static_cast<size_t>(kSpeciesCount)) list.resize(kSpeciesCount, 0.0);
    return list;
}
} // namespace

void startupLoad(SaveStore& store, GameState& gs) {
    for (const SaveKey& k : saveKeys()) {
        const IniFile& f = store.file(k.file);
        if (k.text) {
            gs.*k.text = f.text(k.section, k.key);
        } else if (k.list) {
            gs.*k.list = loadList(f, k);
        } else if (k.number) {
            // A value the game would not write reads as a new game's.
            const bool good = goodStoredValue(k, f).has_value();
            gs.*k.number = good ? f.number(k.section, k.key, k.newGame) : k.newGame;
        }
    }
    gs.clickpower = 1;
    gs.prefs = loadPlayerSettings(store);
    gs.loaded = true;
}

namespace {
// Every global value of a file but the account's (storeAccount writes those), into the store.
void storeGlobals(SaveStore& store, const GameState& gs) {
    for (const SaveKey& k : saveKeys()) {
        IniFile& f = store.file(k.file);
        if (k.list) {
            f.setList(k.section, k.key, gs.*k.list);
        } else if (k.number) {
            const double v = gs.*k.number;
            // The file holds whole gold; memory keeps the fraction.
            f.setNumber(k.section, k.key, k.number == &GameState::gold ? std::ceil(v) : v);
        }
    }
}
} // namespace

void save(SaveStore& store, const GameState& gs) {
    storeGlobals(store, gs);
    store.flush(true); // both files as one generation, when the store writes them together
}

void save(Stage& world) {
    save(world.store(), world.state());
    // Once they are written; while the files cannot be written, neither can a backup.
    const double now = world.clock().now();
    world.store().afterWrites([now](SaveDisk& disk, DebugLog& log) { takeBackupIfDue(disk, now, &log); });
}

void storeAccount(SaveStore& store, const GameState& gs) {
    IniFile& p = store.file(kPersistent);
    p.setText(kPlayer, kPid, gs.pid);
    p.setText(kPlayer, kUsername, gs.username);
}

void fullReset(Stage& world) {
    // The backups stay: a reset made by mistake can be undone with the last generation.
    world.store().flush(true);
    takeBackup(world.store().disk(), world.clock().now(), &world.log());
    commitSaveFiles(world.store(), {}); // both files go together
    world.restart();
}

void prestigeWipe(Stage& world) {
    takeBackup(world.store().disk(), world.clock().now(), &world.log()); // the files as before the prestige
    storeGlobals(world.store(), world.state());
    // The account as the prestige left it and no run, together: never the old run beside it.
    commitSaveFiles(world.store(), {world.store().contents({kPersistent})[kPersistent], std::nullopt});
    world.restart();
}

} // namespace clutch
