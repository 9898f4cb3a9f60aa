#include "state/SaveFiles.h"

#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"
#include "platform/World.h"

#include "state/Backups.h"
#include "state/Saturate.h"

#include <algorithm>
#include <cmath>

namespace clutch {

using namespace keys;

namespace {
// Counts of dinosaurs or prestiges: none below 0, none beyond what a double counts exactly.
std::vector<double> loadList(const IniFile& f, const char* key) {
    std::vector<double> list = f.list(kPlayer, key);
    for (double& n : list) n = std::clamp(n, 0.0, kLargestCount);
    // One entry per species at least; a longer stored list stays whole.
    if (list.size() < static_cast<size_t>(kSpeciesCount)) list.resize(kSpeciesCount, 0.0);
    return list;
}

// A currency, count or egg size no play can make negative: below 0 it reads as a new game's.
double amount(const IniFile& f, const char* key, double absent) {
    const double v = f.number(kPlayer, key, absent);
    return v < 0 ? absent : v;
}
} // namespace

void startupLoad(SaveStore& store, GameState& gs) {
    const IniFile& p = store.file(kPersistent);
    gs.username = p.text(kPlayer, kUsername);
    gs.pid = p.text(kPlayer, kPid);
    gs.gems = amount(p, kGems, kNewGems);
    gs.bones = amount(p, kBones, kNewBones);

    const IniFile& t = store.file(kTemporary);
    gs.eggclicks = amount(t, kEggclicks, kNewEggclicks);
    gs.eggclicksleft = amount(t, kEggclicksleft, kNewEggclicksleft);
    gs.gold = amount(t, kGold, kNewGold);

    gs.dinolist = loadList(t, kDinolist);
    gs.dinoprestige = loadList(p, kDinoprestige);
    gs.clickpower = 1;
    gs.prefs = loadPlayerSettings(store);
    gs.loaded = true;
}

void save(SaveStore& store, const GameState& gs) {
    IniFile& p = store.file(kPersistent);
    p.setNumber(kPlayer, kGems, gs.gems);
    p.setNumber(kPlayer, kBones, gs.bones);
    p.setList(kPlayer, kDinoprestige, gs.dinoprestige);

    IniFile& t = store.file(kTemporary);
    t.setNumber(kPlayer, kEggclicks, gs.eggclicks);
    t.setNumber(kPlayer, kEggclicksleft, gs.eggclicksleft);
    t.setNumber(kPlayer, kGold, std::ceil(gs.gold)); // the file holds whole gold; memory keeps the fraction
    t.setList(kPlayer, kDinolist, gs.dinolist);

    store.flush(kPersistent, true);
    store.flush(kTemporary, true);
}

void save(World& world) {
    save(world.store(), world.state());
    takeBackupIfDue(world.store().disk(), world.clock().now(), &world.log());
}

void storeAccount(SaveStore& store, const GameState& gs) {
    IniFile& p = store.file(kPersistent);
    p.setText(kPlayer, kPid, gs.pid);
    p.setText(kPlayer, kUsername, gs.username);
}

void fullReset(World& world) {
    // The backups stay: a reset made by mistake can be undone with the last generation.
    world.store().flush(true);
    takeBackup(world.store().disk(), world.clock().now(), &world.log());
    world.store().remove(kTemporary, true);
    world.store().remove(kPersistent, true);
    world.restart();
}

void prestigeWipe(World& world) {
    takeBackup(world.store().disk(), world.clock().now(), &world.log()); // the files as before the prestige
    save(world);
    world.store().remove(kTemporary, true);
    world.restart();
}

} // namespace clutch
