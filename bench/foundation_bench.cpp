// The runtime's figures: `save` against a bare atomic replace of files of the same size, a
// headless hour of autoclicking, and one step plus one off-screen draw with a burst and a
// hundred popups in flight, with the save files on the disk and in memory.
#include "BenchSupport.h"
#include "egg/oParticle.h"
#include "platform/Offscreen.h"
#include "platform/SaveStore.h"
#include "state/EggProgress.h"
#include "state/Flock.h"
#include "state/SaveFiles.h"
#include "state/Wallet.h"
#include "ui/oClickvalue.h"

using namespace clutch;
using namespace clutch::bench;

namespace {

const std::filesystem::path& kManifest = pictureList();

void BM_Save(benchmark::State& state) {
    GameRig rig(kManifest);
    GameState& gs = rig.world->state();
    Wallet& wallet = Wallet::of(*rig.world);
    EggProgress& progress = EggProgress::of(*rig.world);
    Flock& flock = Flock::of(*rig.world);
    for (int i = 0; i < kSpeciesCount; ++i) flock.dinolist[static_cast<size_t>(i)] = 1234 + i;
    double n = 0;
    for (auto _ : state) {
        wallet.gold = 1e9 + ++n; // both files change every time: a hatch that also paid gems
        wallet.gems = n;
        progress.eggclicksleft = n;
        save(rig.store, gs);
    }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond)->MinTime(2);

void BM_BareAtomicReplaceOfBothFiles(benchmark::State& state) {
    GameRig rig(kManifest);
    GameState& gs = rig.world->state();
    Wallet& wallet = Wallet::of(*rig.world);
    Flock& flock = Flock::of(*rig.world);
    for (int i = 0; i < kSpeciesCount; ++i) flock.dinolist[static_cast<size_t>(i)] = 1234 + i;
    wallet.gold = 1e9;
    wallet.gems = 1e6;
    save(rig.store, gs);
    const std::string p = slurp(rig.dir.path / "persistent.ini"), t = slurp(rig.dir.path / "temporary.ini");
    for (auto _ : state) {
        bareReplace(rig.dir.path, "persistent.ini", p, true);
        bareReplace(rig.dir.path, "temporary.ini", t, true);
    }
}
BENCHMARK(BM_BareAtomicReplaceOfBothFiles)->Unit(benchmark::kMicrosecond)->MinTime(2);

// 216,000 steps = one hour of play at 60 steps per second, the autoclicker alone.
void BM_HeadlessHourOfAutoclicking(benchmark::State& state) {
    constexpr int kHourSteps = 216000;
    for (auto _ : state) {
        GameRig rig(kManifest);
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kHourSteps; ++i) rig.step();
        const double seconds = elapsedUs(t0) / 1e6;
        state.counters["times_real_time"] = 3600.0 / seconds;
        state.counters["eggs_hatched"] = (EggProgress::of(*rig.world).eggclicks - 10) / 10;
    }
}
BENCHMARK(BM_HeadlessHourOfAutoclicking)->Unit(benchmark::kMillisecond)->Iterations(1);

// The argument's bits: 1 a burst, 2 a hundred popups, 4 the save files kept in memory and
// written within the step (what the frame costs without the disk). On the disk the saves are
// written by the store's writer, as in the game: the step only hands them over.
void BM_StepAndDrawWithBurstAndPopups(benchmark::State& state) {
    GameRig rig(kManifest, (state.range(0) & 4) != 0);
    if (!(state.range(0) & 4)) rig.store.writeInBackground(); // as the game writes them
    Offscreen off;
    if (const Status opened = off.open(rig.pictures, CLUTCH_DEFAULT_FONT_DIR, 720, 1280); !opened) {
        state.SkipWithError(("no off-screen canvas: " + opened.message()).c_str());
        return;
    }
    constexpr int kPopups = 100;
    Percentiles pct;
    int frame = 0;
    for (auto _ : state) {
        // Keep a full burst of the egg and 100 popups in flight.
        if ((state.range(0) & 1) && rig.world->count<oParticle>() == 0) deathparticle(rig.egg());
        for (int missing = (state.range(0) & 2 ? kPopups : 0) - rig.world->count<oClickvalue>(); missing > 0;
             --missing) {
            auto& p = rig.world->create<oClickvalue>(360 + missing % 200, 690, 1);
            p.value = static_cast<double>(frame % 50 + 1);
        }
        const auto t0 = std::chrono::steady_clock::now();
        rig.step();
        off.clear();
        rig.world->draw(off.canvas());
        pct.add(elapsedUs(t0));
        ++frame;
    }
    pct.report(state);
}
BENCHMARK(BM_StepAndDrawWithBurstAndPopups)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->Arg(3)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Arg(7)
    ->Arg(4);

} // namespace
