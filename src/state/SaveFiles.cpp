#include "state/SaveFiles.h"

#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"
#include "platform/World.h"

#include <cmath>

namespace clutch {

using namespace keys;

namespace {
std::vector<double> loadList(const IniFile& f, const char* key) {
    std::vector<double> list;
    if (auto raw = f.raw(kPlayer, key)) {
        if (auto decoded = decodeList(*raw)) list = std::move(*decoded);
    }
    // One entry per species at least; a longer stored list stays whole.
    if (list.size() < static_cast<size_t>(kSpeciesCount)) list.resize(kSpeciesCount, 0.0);
    return list;
}
} // namespace

void startupLoad(SaveStore& store, GameState& gs) {
    const IniFile& p = store.file(kPersistent);
    gs.username = p.text(kPlayer, kUsername);
    gs.pid = p.text(kPlayer, kPid);
    gs.gems = p.number(kPlayer, kGems, kNewGems);
    gs.bones = p.number(kPlayer, kBones, kNewBones);

    const IniFile& t = store.file(kTemporary);
    gs.eggclicks = t.number(kPlayer, kEggclicks, kNewEggclicks);
    gs.eggclicksleft = t.number(kPlayer, kEggclicksleft, kNewEggclicksleft);
    gs.gold = t.number(kPlayer, kGold, kNewGold);

    gs.dinolist = loadList(t, kDinolist);
    gs.dinoprestige = loadList(p, kDinoprestige);
    gs.clickpower = 1;
    gs.prefs = loadPlayerSettings(store);
    gs.loaded = true;
}

void save(SaveStore& store, const GameState& gs) {
    const std::string prestigeText = encodeList(gs.dinoprestige);
    const std::string dinoText = encodeList(gs.dinolist);

    IniFile& p = store.file(kPersistent);
    p.setNumber(kPlayer, kGems, gs.gems);
    p.setNumber(kPlayer, kBones, gs.bones);
    p.setRaw(kPlayer, kDinoprestige, prestigeText);

    IniFile& t = store.file(kTemporary);
    t.setNumber(kPlayer, kEggclicks, gs.eggclicks);
    t.setNumber(kPlayer, kEggclicksleft, gs.eggclicksleft);
    t.setNumber(kPlayer, kGold, std::ceil(gs.gold)); // the file holds whole gold; memory keeps the fraction
    t.setRaw(kPlayer, kDinolist, dinoText);

    store.flush(kPersistent, true);
    store.flush(kTemporary, true);
}

void save(World& world) { save(world.store(), world.state()); }

void storeAccount(SaveStore& store, const GameState& gs) {
    IniFile& p = store.file(kPersistent);
    p.setText(kPlayer, kPid, gs.pid);
    p.setText(kPlayer, kUsername, gs.username);
}

void fullReset(World& world) {
    world.store().remove(kTemporary, true);
    world.store().remove(kPersistent, true);
    world.restart();
}

void prestigeWipe(World& world) {
    save(world);
    world.store().remove(kTemporary, true);
    world.restart();
}

} // namespace clutch
