// The stat refresh at its heaviest: every species owned and prestiged many times over, every
// upgrade bought, every achievement unlocked. One refresh must stay well inside a frame; the
// figure asked for is under 167 µs a call. The copies owned are the argument, to show how the
// copy-by-copy level walk grows with them.
#include "achievements/Achievements.h"
#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"
#include "state/GameState.h"
#include "state/SaveFiles.h"
#include "stats/Formulas.h"
#include "stats/Upgrades.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace clutch;

constexpr double kPrestigesEach = 1000; // prestige level 44
constexpr double kLevelEach = 100;      // every upgrade, sold or not
constexpr double kCounterEach = 1e12;

void BM_ComputeStatSheet(benchmark::State& state) {
    MemoryDisk disk;
    SaveStore store(disk, nullptr);
    GameState gs;
    gs.dinolist.assign(kSpeciesCount, static_cast<double>(state.range(0)));
    gs.dinoprestige.assign(kSpeciesCount, kPrestigesEach);

    IniFile& persistent = store.file(keys::kPersistent);
    persistent.setRaw(keys::kPlayer, keys::kUpgrades,
                      encodeList(std::vector<double>(kUpgradeCount, kLevelEach)));
    AchievementTable table(kAchievementCount, TableRow{kUnlockedSeen, 0});
    for (int first = 0; first < kAchievementCount; first += kAchievementTiers)
        table[static_cast<size_t>(first)][1] = kCounterEach;
    save_achievements(store, table);

    for (auto _ : state) benchmark::DoNotOptimize(computeStatSheet(store, gs));
    state.SetLabel("copies of each species: " + std::to_string(state.range(0)));
}
BENCHMARK(BM_ComputeStatSheet)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

} // namespace
