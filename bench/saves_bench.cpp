// The save store's figures: `save` against one bare atomic replace of the same two files
// with the same syncs, measured interleaved in one run, with and without the commit record; and a player's
// press when a list in the files is about 1 MiB (the largest a save file may be), for each list key.
#include "BenchSupport.h"
#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"
#include "state/Backups.h"
#include "state/EggProgress.h"
#include "state/Flock.h"
#include "state/SaveFiles.h"
#include "state/Wallet.h"

using namespace clutch;
using namespace clutch::bench;

namespace {

// Each iteration: one `save` and one bare replace of the files it wrote, alternately, so that
// both see the same disk at the same moment. Reported: the mean of each, and their ratio.
// Argument 1: both files written together through the commit record, as the game does.
void BM_SaveAgainstBareReplaceInterleaved(benchmark::State& state) {
    GameRig rig(pictureList());
    if (state.range(0) == 1) writeBothTogether(rig.store);
    GameState& gs = rig.world->state();
    Wallet& wallet = Wallet::of(*rig.world);
    EggProgress& progress = EggProgress::of(*rig.world);
    Flock& flock = Flock::of(*rig.world);
    for (int i = 0; i < kSpeciesCount; ++i) flock.dinolist[static_cast<size_t>(i)] = 1234 + i;
    double n = 0, saveUs = 0, bareUs = 0;
    Percentiles savePct;
    for (auto _ : state) {
        wallet.gold = 1e9 + ++n; // both files change every time: a hatch that also paid gems
        wallet.gems = n;
        progress.eggclicksleft = n;
        const auto t0 = std::chrono::steady_clock::now();
        save(rig.store, gs);
        const double s = elapsedUs(t0);
        const double b = bareReplaceOfBothUs(rig.dir.path);
        saveUs += s;
        bareUs += b;
        savePct.add(s);
        state.SetIterationTime((s + b) / 1e6);
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["save_us"] = saveUs / it;
    state.counters["bare_us"] = bareUs / it;
    state.counters["save_per_bare"] = saveUs / bareUs;
}
BENCHMARK(BM_SaveAgainstBareReplaceInterleaved)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(600);

// A press (the roll, the achievement operations, the popup, the end-of-step write) with a
// list of about 1 MiB under one key: 0 achievements, 1 upgrades, 2 dinoprestige, 3 dinolist.
void BM_PressWithAOneMiBList(benchmark::State& state) {
    GameRig rig(pictureList());
    constexpr size_t kBytes = (1u << 20) - 4096; // room for the rest of the file
    const int which = static_cast<int>(state.range(0));
    IniFile& p = rig.store.file(keys::kPersistent);
    GameState& gs = rig.world->state();
    EggProgress& progress = EggProgress::of(*rig.world);
    Flock& flock = Flock::of(*rig.world);
    if (which == 0) {
        std::vector<TableRow> table(kBytes / 6, TableRow{0, 0}); // "[0,0],"
        p.setTable(keys::kPlayer, keys::kAchievements, table);
    } else {
        std::vector<double> list(kBytes / 2, 0); // "0,"
        if (which == 1) p.setList(keys::kPlayer, keys::kUpgrades, list);
        if (which == 2) flock.dinoprestige = list;
        if (which == 3) flock.dinolist = list;
        save(rig.store, gs);
    }
    rig.store.flush();
    state.counters["file_bytes"] =
        static_cast<double>(slurp(rig.dir.path / (which == 3 ? keys::kTemporary : keys::kPersistent)).size());
    oEgg& egg = rig.egg();
    Percentiles pct;
    for (auto _ : state) {
        progress.eggclicksleft = 1e12; // never hatches here
        const auto t0 = std::chrono::steady_clock::now();
        egg.pressEgg(false);
        rig.step();
        const double us = elapsedUs(t0);
        pct.add(us);
        state.SetIterationTime(us / 1e6);
    }
    pct.report(state);
}
BENCHMARK(BM_PressWithAOneMiBList)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300)
    ->DenseRange(0, 3);

} // namespace
