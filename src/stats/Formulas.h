// The stat formulas: how upgrade levels, owned and prestiged dinosaurs and unlocked
// achievements turn into the run's stat sheet. Each `boostN` computes one stat from its inputs;
// over SavedStatInputs that is afresh from the save store and the dinosaur lists at the moment
// of the call, so nothing is carried over from an earlier refresh.
//
// The inputs, as the formulas name them:
//   U(i)     the value of upgrade i at its stored level
//   S(a)     the ability total of ability a over the owned species
//   P(a)     the prestige ability total of ability a over the prestiged species
//   A(j, k)  the rewards of the unlocked achievements j to k
//   D        the dinosaurs owned (prestige counts are not included)
// Every formula is also given over a StatInputs, so it can be checked on inputs that no save
// of this catalogue can produce (no species carries prestige ability 28, for one).
#pragma once

#include "achievements/Achievements.h"
#include "stats/StatRules.h"
#include "stats/StatSheet.h"

#include <optional>

namespace clutch {

class SaveStore;
struct GameState;

class StatInputs {
  public:
    virtual ~StatInputs() = default;
    virtual double U(int upgrade) const = 0;
    virtual double S(int ability) const = 0;
    virtual double P(int ability) const = 0;
    virtual double A(int first, int last) const = 0;
    virtual double D() const = 0;
    // The starting values the formulas add to: the game's own unless the inputs say otherwise.
    virtual const StatRules& statRules() const;
};

// The inputs as the save store and the dinosaur lists give them at this moment: every formula
// over them reads the store afresh. The achievement table is read on the first reward asked
// for, once per set of inputs. Without rules they are the game's own.
class SavedStatInputs final : public StatInputs {
  public:
    SavedStatInputs(SaveStore& store, const GameState& gs);
    SavedStatInputs(SaveStore& store, const GameState& gs, FormulaRules rules);
    double U(int upgrade) const override;
    double S(int ability) const override;
    double P(int ability) const override;
    double A(int first, int last) const override;
    double D() const override;
    const StatRules& statRules() const override;

  private:
    SaveStore& store_;
    const GameState& gs_;
    FormulaRules rules_;
    mutable std::optional<AchievementTable> table_;
};

// The copies owned, summed over every entry of `dinolist` whatever its length.
double dinocount(const GameState& gs);

// One formula per field of the sheet; sums and products run left to right as written, and only
// the four click power bounds are rounded.
// minclickpower = round((1 + A5-14 + P39 × D + U38) × (1 + S38 / 100))
double boost38(const StatInputs& in);
// minautoclickpower = round((1 + A0-4 + P47 × D + U46) × (1 + S46 / 100))
double boost46(const StatInputs& in);
// autoclickerpower = round((1 + A0-4 + (P25 + P47) × D + U1 + S1) × (1 + (S23 + S46) / 100))
double boost1(const StatInputs& in);
// maxclickpower = round((1 + A5-14 + (P24 + P39) × D + U0 + S0) × (1 + (S22 + S38) / 100))
double boost0(const StatInputs& in);
// criticalchance = U7 + S7
double boost7(const StatInputs& in);
// criticalmultiplier = 100 + P27 × D + A25-29 + U8 + S8
double boost8(const StatInputs& in);
// autoclickinterval = (1 - U2 - S2) × 60 steps
double boost2(const StatInputs& in);
// clickreduction = A15-19 + U9 + S9
double boost9(const StatInputs& in);
// golddrop = 100 + P26 × D + A30-34 + U5 + S5
double boost5(const StatInputs& in);
// gemchance = U6 + S6
double boost6(const StatInputs& in);
// fossilchance = U11 + S11
double boost11(const StatInputs& in);
// dinochance = 10 + U12 + S12
double boost12(const StatInputs& in);
// mysticchance = U13 + S13
double boost13(const StatInputs& in);
// gemammount = 1 + U14 + S14
double boost14(const StatInputs& in);
// doublehatchchance = U3 + S3
double boost3(const StatInputs& in);
// triplehatchchance = A20-24 + U4 + S4
double boost4(const StatInputs& in);
// boneminvalue = 1 + U37
double boost37(const StatInputs& in);
// bonemaxvalue = 1 + U36
double boost36(const StatInputs& in);
// goldcritammount = 150 + U44 + S44
double boost44(const StatInputs& in);
// rareeggchance = 1 + U45
double boost45(const StatInputs& in);
// commonpointboost = S15 / 100 + (P29 × D) / 100
double boost15(const StatInputs& in);
// rarepointboost = S16 / 100 + (P30 × D) / 100
double boost16(const StatInputs& in);
// epicpointboost = S17 / 100 + (P31 × D) / 100
double boost17(const StatInputs& in);
// legendarypointboost = S18 / 100 + (P32 × D) / 100
double boost18(const StatInputs& in);
// pointboost = (1 + A35-39 + U10 + P28 × D) × (1 + P28 / 100)
double boost10(const StatInputs& in);
// piggybank = 1 + U19 + S19 + P33
double boost19(const StatInputs& in);
// offlineincome = U20 + S20 + P34
double boost20(const StatInputs& in);
// offlineduration = 120 + U21 + S21 + P35 × D
double boost21(const StatInputs& in);

// The point multiplier of a species of that rarity: boost10, plus the rarity's own boost
// (boost15 common ... boost18 legendary); any other rarity adds nothing. Computed afresh on
// every call, not read from a stat sheet, and not rounded.
double pointboost(const StatInputs& in, int rarity);
double pointboost(SaveStore& store, const GameState& gs, int rarity);
double pointboost(SaveStore& store, const GameState& gs, int rarity, FormulaRules rules);

// The whole stat sheet, every field computed afresh in the sheet's order. The level list and the
// achievement table are read once for the whole sheet rather than once per formula: nothing
// writes them during a refresh, so the result is the same and a refresh stays cheap.
StatSheet computeStatSheet(SaveStore& store, const GameState& gs);
StatSheet computeStatSheet(SaveStore& store, const GameState& gs, FormulaRules rules);

} // namespace clutch
