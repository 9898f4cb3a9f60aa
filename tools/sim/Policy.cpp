#include "Policy.h"

#include "dinos/Collection.h"
#include "dinos/DinoRules.h"
#include "egg/oEgg.h"
#include "income/oOfflineincome.h"
#include "income/oPiggybank.h"
#include "income/oTreasure.h"
#include "platform/SaveStore.h"
#include "platform/World.h"
#include "prestige/Prestige.h"
#include "stats/Catalogue.h"
#include "stats/StatRules.h"
#include "stats/Upgrades.h"
#include "stats/oUpgrade.h"
#include "ui/Screens.h"

#include <algorithm>
#include <cmath>

namespace clutch::sim {

namespace {

constexpr std::int64_t kStepsPerSecondWhole = 60;
constexpr std::int64_t kShopEverySteps = 10 * kStepsPerSecondWhole; // a look at the shop every 10 s
constexpr std::int64_t kPrestigeEverySteps =
    60 * kStepsPerSecondWhole; // a look at the prestige once a minute
constexpr int kMostBuysPerVisit = 1000;
constexpr std::int64_t kSessionSteps = 10 * 60 * kStepsPerSecondWhole; // 10 minutes of play
constexpr double kSessionEverySeconds = 3 * 3600;                      // one every three hours

// Left alone: the autoclicker plays.
class Idle final : public Policy {
  public:
    double act(Run&, std::int64_t) override { return 0; }
};

// Taps the egg at a steady rate while the egg screen shows.
class Tapper final : public Policy {
  public:
    explicit Tapper(double rate) : rate_(rate) {}
    double act(Run& run, std::int64_t step) override {
        World& w = run.world();
        if (w.screen() != screens::kEgg) return 0;
        const auto due = [&](std::int64_t s) {
            return static_cast<std::int64_t>(std::floor(static_cast<double>(s) * rate_ / kStepsPerSecond));
        };
        const std::int64_t taps = due(step + 1) - due(step);
        if (taps <= 0) return 0;
        const oEgg* egg = w.find<oEgg>();
        if (!egg) return 0;
        for (std::int64_t i = 0; i < taps; ++i) run.tap(egg->x, egg->y);
        return 0;
    }

  private:
    double rate_;
};

// Taps, empties the piggybank, opens the chest, buys the upgrade with the best value for its
// price until nothing is affordable, and prestiges when a species is ready and the points the
// prestige adds for good reach `prestigeGain` times the points of the dinosaurs it gives up.
class Greedy final : public Policy {
  public:
    explicit Greedy(const Config& c)
        : tapper_(c.tapsPerSecond), gain_(c.prestigeGain), buysPremium_(c.buysPremium) {}

    double act(Run& run, std::int64_t step) override {
        World& w = run.world();
        switch (w.screen()) {
        case screens::kEgg:
            tapper_.act(run, step);
            if (step % kStepsPerSecondWhole == 0) collect(run);
            if (step % kShopEverySteps == 0 && !w.restartPending()) {
                if (step % kPrestigeEverySteps == 0 && tryPrestige(run)) return 0;
                w.switchScreen(screens::kUpgrades);
            }
            break;
        case screens::kUpgrades:
            buy(run);
            w.switchScreen(buysPremium_ ? screens::kUpgradesPremium : screens::kEgg);
            break;
        case screens::kUpgradesPremium:
            buy(run);
            w.switchScreen(screens::kEgg);
            break;
        default:
            break; // the start screen goes to the egg screen once the name is typed
        }
        return 0;
    }

  private:
    void collect(Run& run) {
        World& w = run.world();
        if (const oPiggybank* bank = w.find<oPiggybank>(); bank && bank->content > 0)
            run.tap(bank->x, bank->y);
        if (const oTreasure* chest = w.find<oTreasure>(); chest && chest->tleft == 0) {
            run.tap(chest->x, chest->y);
            run.event("chest", 0);
        }
    }

    // How much the next level adds to what the upgrade gives, as a share of what it gives now.
    static double valueOf(const StatRules& rules, int upgrade, double level) {
        const double now = upgradeCurve(rules, upgrade, level);
        const double next = upgradeCurve(rules, upgrade, level + 1);
        return std::abs(next - now) / std::max(std::abs(now), 1.0);
    }

    // A card as the buyer judges it: its level and price as the card computes them, without
    // the card's texts (no one reads them before the screen goes).
    struct Offer {
        oUpgrade* card;
        double level, price;
        bool gems;
        int maxLevel;
    };

    void buy(Run& run) {
        World& w = run.world();
        GameState& gs = w.state();
        const StatRules& rules = w.economy<StatRules>();
        std::vector<Offer> offers;
        for (oUpgrade* c : w.findAll<oUpgrade>()) {
            if (!c->computed) c->recompute();
            offers.push_back({c, c->level, c->price, c->currency == Currency::Gems, c->maxLevel});
        }
        for (int n = 0; n < kMostBuysPerVisit; ++n) {
            Offer* best = nullptr;
            double bestRate = 0;
            for (Offer& o : offers) {
                // What the card's affordable() says.
                if (o.level >= o.maxLevel || (o.gems ? gs.gems : gs.gold) < o.price || o.price <= 0) continue;
                const double rate = valueOf(rules, o.card->upgrade, o.level) / o.price;
                if (!best || rate > bestRate) best = &o, bestRate = rate;
            }
            if (!best) return;
            // What the card's buy button does: pay the price, raise the level; the card
            // computes itself again at its next step.
            (best->gems ? gs.gems : gs.gold) -= best->price;
            upgrade_up(w.store(), rules, gs, best->card->upgrade);
            best->card->computed = false;
            best->level = load_upgrade(w.store(), rules, best->card->upgrade);
            best->price = upgradePrice(rules, best->card->upgrade, best->level);
            run.event("upgrade", best->card->upgrade, upgradeName(best->card->upgrade));
        }
    }

    // The points a prestige adds for good against the points of the dinosaurs it gives up.
    bool tryPrestige(Run& run) {
        World& w = run.world();
        GameState& gs = w.state();
        const CollectionRules rules = collectionRules(w);
        bool anyReady = false;
        for (int s = 0; s < kSpeciesCount && !anyReady; ++s)
            anyReady = dinoPrestigeReady(rules.dinos, gs.dinolist[static_cast<size_t>(s)],
                                         gs.dinoprestige[static_cast<size_t>(s)]);
        if (!anyReady) return false;
        GameState kept = gs;
        std::fill(kept.dinolist.begin(), kept.dinolist.end(), 0.0);
        const double keptPoints = TotalPoints(w.store(), kept, rules);
        const double givenUp = TotalPoints(w.store(), gs, rules) - keptPoints;
        int bestSpecies = kNoSpecies;
        double bestGain = 0;
        for (int s = 0; s < kSpeciesCount; ++s) {
            const auto i = static_cast<size_t>(s);
            if (!dinoPrestigeReady(rules.dinos, gs.dinolist[i], gs.dinoprestige[i])) continue;
            GameState after = kept;
            after.dinoprestige[i] += 1;
            const double gain = TotalPoints(w.store(), after, rules) - keptPoints;
            if (gain >= gain_ * givenUp && gain > bestGain) bestSpecies = s, bestGain = gain;
        }
        if (bestSpecies == kNoSpecies) return false;
        gs.selected = bestSpecies;
        run.event("prestige", bestSpecies, std::string(dinoName(bestSpecies)));
        // The prestige keeps a backup of the files as the last step left them: written first
        // when the steps do not write them (fast mode).
        w.store().flush(false);
        prestige(w);
        return true;
    }

    Tapper tapper_;
    double gain_;
    bool buysPremium_;
};

// Plays greedily for ten minutes every three hours; the game is closed in between.
class Sessions final : public Policy {
  public:
    explicit Sessions(const Config& c) : play_(c) {}
    double act(Run& run, std::int64_t) override {
        // A session ends back on the egg screen, where the player closes the game.
        if (played_ >= kSessionSteps && run.world().screen() == screens::kEgg) {
            played_ = 0;
            paid_ = false;
            run.event("away", 0);
            return kSessionEverySeconds - static_cast<double>(kSessionSteps) / kStepsPerSecond;
        }
        ++played_;
        // The piggybank's first tick after a return pays the time away and says so.
        if (const oOfflineincome* popup = run.world().find<oOfflineincome>(); popup && !paid_) {
            run.event("offlineincome", popup->amount);
            paid_ = true;
        }
        // Counted from the return, so the first look at the shop comes some seconds into a session.
        return play_.act(run, played_);
    }

  private:
    Greedy play_;
    std::int64_t played_ = 0;
    bool paid_ = false;
};

} // namespace

std::unique_ptr<Policy> makePolicy(const std::string& name, const Config& c) {
    if (name == "idle") return std::make_unique<Idle>();
    if (name == "tapper") return std::make_unique<Tapper>(c.tapsPerSecond);
    if (name == "greedy") return std::make_unique<Greedy>(c);
    if (name == "sessions") return std::make_unique<Sessions>(c);
    return nullptr;
}

} // namespace clutch::sim
