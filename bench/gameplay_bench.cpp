// The cost of play's busiest moments: a player's press end to end against one bare replace
// of "persistent.ini", and a hatch that grants a double-and-triple hatch (six reveal cards)
// on top of its save. Timed by hand around the moment itself; the steps in between that let
// popups and cards go are not counted.
#include "BenchSupport.h"
#include "dinos/oDinodrop.h"
#include "platform/SaveStore.h"
#include "state/EggProgress.h"
#include "state/Flock.h"
#include "state/SaveFiles.h"
#include "state/Wallet.h"

using namespace clutch;
using namespace clutch::bench;

namespace {

constexpr int kStepEvery = 50;  // iterations between untimed steps that clear popups and cards
constexpr int kBurstSteps = 40; // the longest a burst's fragment lives

// A press by the player, as one step carries it: the roll, the two achievement operations,
// the popup, and the write of "persistent.ini" at the end of the step.
void BM_PlayerPress(benchmark::State& state) {
    GameRig rig(pictureList());
    oEgg& egg = rig.egg();
    int n = 0;
    for (auto _ : state) {
        EggProgress::of(*rig.world).eggclicksleft = 1e12; // never hatches here
        const auto t0 = std::chrono::steady_clock::now();
        egg.pressEgg(false);
        rig.store.flush();
        state.SetIterationTime(elapsedUs(t0) / 1e6);
        if (++n % kStepEvery == 0)
            for (int i = 0; i < 100; ++i) rig.step();
    }
}
BENCHMARK(BM_PlayerPress)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

// The reference of the press: one replace of a file of the same size, not synced (the
// frequent achievement writes of a press skip the sync; a hatch's save does not).
void BM_BareReplaceOfPersistent(benchmark::State& state) {
    GameRig rig(pictureList());
    rig.egg().pressEgg(false); // the table is stored as play stores it
    rig.store.flush();
    const std::string data = slurp(rig.dir.path / "persistent.ini");
    for (auto _ : state) bareReplace(rig.dir.path, "persistent.ini", data, false);
}
BENCHMARK(BM_BareReplaceOfPersistent)->Unit(benchmark::kMicrosecond)->MinTime(2);

// A hatch whose dinosaur is doubled and tripled: six copies, six reveal cards, the stat
// refresh and the achievement writes, then its save.
void BM_HatchWithSixCards(benchmark::State& state) {
    const bool inMemory = state.range(0) == 1;
    GameRig rig(pictureList(), inMemory);
    oEgg& egg = rig.egg();
    int n = 0;
    for (auto _ : state) {
        egg.stats().dinochance = 100;
        egg.stats().doublehatchchance = 100;
        egg.stats().triplehatchchance = 101;
        egg.stats().goldcritchance = -1;
        EggProgress::of(*rig.world).eggclicksleft = 0;
        const auto t0 = std::chrono::steady_clock::now();
        egg.hatch();
        state.SetIterationTime(elapsedUs(t0) / 1e6);
        // As in play, the next hatch comes after the burst and the cards of this one are gone.
        for (auto* c : rig.world->findAll<oDinodrop>()) c->destroy();
        for (int i = 0; i < kBurstSteps; ++i) rig.step();
        ++n;
    }
    state.counters["cards"] = rig.world->count<oDinodrop>();
}
// Arg 0: save files on the disk; arg 1: in memory, which leaves the hatch's cost besides its save.
BENCHMARK(BM_HatchWithSixCards)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2)->Arg(0)->Arg(1);

// The hatch's save alone, on the same files.
void BM_HatchSaveAlone(benchmark::State& state) {
    GameRig rig(pictureList());
    GameState& gs = rig.world->state();
    Wallet& wallet = Wallet::of(*rig.world);
    Flock& flock = Flock::of(*rig.world);
    double n = 0;
    for (auto _ : state) {
        wallet.gold += 1;
        wallet.gems = ++n; // as a hatch that paid gems
        flock.dinolist[0] += 6;
        save(rig.store, gs);
    }
}
BENCHMARK(BM_HatchSaveAlone)->Unit(benchmark::kMicrosecond)->MinTime(2);

} // namespace
