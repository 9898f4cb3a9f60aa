// Players for the simulator. Before every step a policy may act on the World as a player
// would: tap, collect, visit the shop, prestige, or close the game for a while.
#pragma once

#include "Sim.h"
#include "achievements/Unlocks.h"
#include "state/GameState.h"
#include "stats/GoldEarned.h"

#include <memory>
#include <vector>

namespace clutch {
struct StatSheet;
class Session;
class World;
} // namespace clutch

namespace clutch::sim {

// One seed's run as a policy sees it.
class Run {
  public:
    Run(Session& s, Result& r);
    World& world();
    // Simulated time since the start: the steps run plus the time away.
    double hours() const;
    void event(const std::string& kind, double what, std::string name = {});
    // A press and release at a point of the screen, as a finger makes it.
    void tap(double x, double y);
    // Steps run plus the steps' worth of time away.
    std::int64_t ticks() const;
    // The game is closed for this many steps' worth of time: the clock runs, the World does not.
    void away(std::int64_t ticks);
    void record(); // a row
    // The moments after a step: egg sizes, new species, achievement unlocks. At the start it
    // only notes what is already there, so that a rich save reports nothing as new.
    void watch(bool atStart = false);
    // Adds the gold earned in the steps since the last call to the run's totals.
    void gather();

    Session& session;
    Result& result;

  private:
    std::int64_t awayTicks_ = 0;
    double nextEggSize_ = 100;
    std::vector<bool> seenAchievements_;
    std::vector<int> unseenSpecies_ = allSpecies();
    static std::vector<int> allSpecies() {
        std::vector<int> v(kSpeciesCount);
        for (int s = 0; s < kSpeciesCount; ++s) v[static_cast<size_t>(s)] = s;
        return v;
    }
    const AchievementUnlocks* unlocks_ = nullptr; // the run's count, made again after a restart
    std::uint64_t lastUnlocks_ = 0;
    bool lookAgain_ = true;
    const StatSheet* sheet_ = nullptr; // the run's stat sheet, once the egg has made it
    double lastDinos_ = -1;
    GoldEarned earned_;
};

class Policy {
  public:
    virtual ~Policy() = default;
    // Acts before the step `step` (counted over the whole run). A result above 0 closes the
    // game for that many seconds instead of running the step.
    virtual double act(Run& run, std::int64_t step) = 0;
};

std::unique_ptr<Policy> makePolicy(const std::string& name, const Config& c);

} // namespace clutch::sim
