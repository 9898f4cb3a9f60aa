// The shop's figures. A purchase (the press, the price taken, the level written, `save`) must
// cost at most twice a bare atomic replace of both save files, measured side by side in the
// same run. Scrolling the whole standard list while the egg goes on hatching must keep one
// step plus one off-screen draw at 720 x 1280 under 4 ms at the 99th percentile.
#include "BenchSupport.h"
#include "platform/IniFile.h"
#include "platform/Offscreen.h"
#include "platform/Pictures.h"
#include "state/EggProgress.h"
#include "state/Wallet.h"
#include "stats/Upgrades.h"
#include "stats/oUpgrade.h"

#include <cstdio>
#include <numeric>

using namespace clutch;
using namespace clutch::bench;

namespace {

const std::filesystem::path kGenerated = std::filesystem::path(CLUTCH_DEFAULT_ASSET_DIR) / "sprites.json";
const std::filesystem::path kManifest =
    std::filesystem::exists(kGenerated) ? kGenerated : CLUTCH_SOURCE_PICTURES;

constexpr double kUpgradesTabX = 216, kTabY = 1216;
constexpr double kBuyX = 600;
constexpr double kPurchaseRatioLimit = 2;
constexpr double kFrameBudgetUs = 4000;

void openStandardList(GameRig& rig) {
    rig.world->input({InputEvent::Kind::Down, 0, kUpgradesTabX, kTabY, {}});
    rig.world->input({InputEvent::Kind::Up, 0, kUpgradesTabX, kTabY, {}});
    rig.step();
    rig.step(); // the cards compute
}

oUpgrade& cardOf(Stage& w, int upgrade) {
    for (oUpgrade* c : w.findAll<oUpgrade>())
        if (c->upgrade == upgrade) return *c;
    std::abort();
}

double mean(const std::vector<double>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0) / v.size();
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Each iteration buys one level of Clickpower through the World as a player's press would,
// then writes the same two files back by the bare reference.
void BM_PurchaseAgainstBareReplace(benchmark::State& state) {
    GameRig rig(pictureList());
    rig.egg().stopTimer(oEgg::kAutoclickTimer); // no hatch, and so no other save, in between
    openStandardList(rig);
    Wallet& wallet = Wallet::of(*rig.world);
    oUpgrade& card = cardOf(*rig.world, 0);
    constexpr double kLevelsBeforeReset = 100; // keeps the price a whole number of gold, exactly

    std::vector<double> purchases, bares;
    double purchasesMade = 0;
    for (auto _ : state) {
        if (card.level >= kLevelsBeforeReset) {
            rig.world->saveFile("persistent.ini").setRaw("player", "upgrades", "[]");
            card.computed = false;
            card.recompute();
        }
        // The price and a little more, different every time, so that the gold left, and with it
        // "temporary.ini", changes with every purchase as it does in play.
        const double left = ++purchasesMade;
        wallet.gold = card.price + left;
        const double before = card.level;

        const auto t0 = std::chrono::steady_clock::now();
        rig.world->input({InputEvent::Kind::Down, 0, kBuyX, card.y + card.sprite->height / 2, {}});
        rig.world->input({InputEvent::Kind::Up, 0, kBuyX, card.y + card.sprite->height / 2, {}});
        rig.step();
        const double purchase = elapsedUs(t0);
        if (card.level != before + 1 || wallet.gold != left) {
            state.SkipWithError("the press did not buy one level for its price");
            return;
        }

        const double bare = bareReplaceOfBothUs(rig.dir.path);

        purchases.push_back(purchase);
        bares.push_back(bare);
        state.SetIterationTime(purchase / 1e6);
    }
    state.counters["purchase_mean_us"] = mean(purchases);
    state.counters["bare_mean_us"] = mean(bares);
    state.counters["ratio_mean"] = mean(purchases) / mean(bares);
    state.counters["purchase_p50_us"] = median(purchases);
    state.counters["bare_p50_us"] = median(bares);
    state.counters["ratio_p50"] = median(purchases) / median(bares);
    state.counters["ratio_limit"] = kPurchaseRatioLimit;
    state.counters["within_limit"] = mean(purchases) / mean(bares) <= kPurchaseRatioLimit ? 1 : 0;
}
BENCHMARK(BM_PurchaseAgainstBareReplace)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

// The finger sweeps up the screen and lifts, twice, which carries the whole standard list past
// the top; then twice down, back to the start. Meanwhile the autoclicker presses the egg once
// a second and the egg hatches when its clicks run out, off the screen shown, as in play.
void BM_ScrollStandardListWhileHatching(benchmark::State& state) {
    if (!std::filesystem::exists(kGenerated)) {
        const std::string why = "skipped: no generated pictures (" + kGenerated.string() +
                                " is missing); build the asset step and run again";
        std::fprintf(stderr, "%s\n", why.c_str());
        state.SkipWithError(why.c_str());
        return;
    }
    GameRig rig(kGenerated);
    Offscreen off;
    if (const Status opened = off.open(rig.pictures, CLUTCH_DEFAULT_FONT_DIR, 720, 1280); !opened) {
        state.SkipWithError(("no off-screen canvas: " + opened.message()).c_str());
        return;
    }
    openStandardList(rig);

    constexpr double kStrokeBottom = 1050, kStrokeTop = 150, kFingerSpeed = 12; // px per step
    constexpr double kFingerX = 300; // left of the buying end: scrolling buys nothing
    constexpr int kStrokesEachWay = 2;
    int stroke = 0;
    double fingerY = kStrokeBottom;
    bool down = false;
    const double eggsBefore = EggProgress::of(*rig.world).eggclicks;

    Percentiles pct;
    for (auto _ : state) {
        const bool upward = stroke % (2 * kStrokesEachWay) < kStrokesEachWay;
        const double from = upward ? kStrokeBottom : kStrokeTop, to = upward ? kStrokeTop : kStrokeBottom;
        if (!down) {
            fingerY = from;
            rig.world->input({InputEvent::Kind::Down, 0, kFingerX, fingerY, {}});
            down = true;
        } else if ((to - fingerY) * (to - from) > 0) {
            fingerY += upward ? -kFingerSpeed : kFingerSpeed;
            rig.world->input({InputEvent::Kind::Move, 0, kFingerX, fingerY, {}});
        } else {
            rig.world->input({InputEvent::Kind::Up, 0, kFingerX, fingerY, {}});
            down = false;
            ++stroke;
        }
        const auto t0 = std::chrono::steady_clock::now();
        rig.step();
        const double stepUs = elapsedUs(t0);
        off.clear();
        rig.world->draw(off.canvas());
        const double total = elapsedUs(t0);
        pct.add(total);
        if (std::getenv("CLUTCH_BENCH_TRACE") && total > 4000)
            std::fprintf(stderr, "slow frame %d: step %.0f draw %.0f\n", int(state.iterations()), stepUs,
                         total - stepUs);
    }
    pct.report(state);
    state.counters["budget_us"] = kFrameBudgetUs;
    state.counters["eggs_hatched"] = (EggProgress::of(*rig.world).eggclicks - eggsBefore) / 10;
}
BENCHMARK(BM_ScrollStandardListWhileHatching)->Unit(benchmark::kMicrosecond)->Iterations(3600);

} // namespace
