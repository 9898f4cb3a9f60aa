#include "stats/Formulas.h"

#include "achievements/Achievements.h"
#include "stats/Catalogue.h"
#include "stats/Levels.h"
#include "platform/Rounding.h"
#include "state/GameState.h"
#include "stats/Upgrades.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace clutch {

namespace {
constexpr double kBasePower = 1;                // every click power bound starts at 1
constexpr double kAutoclickSteps = 60;          // one autoclick a second before any speed-up
constexpr double kBaseCriticalMultiplier = 100; // a critical hit does at least 100 % more
constexpr double kBaseGoldDrop = 100;
constexpr double kBaseDinoChance = 10;
constexpr double kBaseGemAmount = 1;
constexpr double kBaseBoneValue = 1;
constexpr double kBaseGoldCritAmount = 150;
constexpr double kGoldCritChance = 5; // no upgrade, dinosaur or achievement changes it
constexpr double kBaseRareEggChance = 1;
constexpr double kBasePointBoost = 1;
constexpr double kBasePiggybank = 1;
constexpr double kBaseOfflineDuration = 120; // minutes
constexpr double kBoneSpawn = 0;             // the bone timer stays dormant

// The inputs of one whole refresh: the level list and the achievement table read once, the
// dinosaur lists as they are. Nothing writes the store while a refresh runs, so every formula
// sees what it would have read for itself.
class RefreshInputs final : public StatInputs {
  public:
    RefreshInputs(SaveStore& store, const GameState& gs)
        : levels_(load_upgrade_levels(store)), table_(load_achievements(store)), gs_(gs) {}
    double U(int upgrade) const override {
        const bool stored = upgrade >= 0 && static_cast<std::size_t>(upgrade) < levels_.size();
        return upgradeCurve(upgrade, stored ? levels_[static_cast<std::size_t>(upgrade)] : 0.0);
    }
    double S(int ability) const override { return AbilityValuetotal(gs_, ability); }
    double P(int ability) const override { return AbilityValuetotalPrestige(gs_, ability); }
    double A(int first, int last) const override {
        double sum = 0;
        for (int j = first; j <= last; ++j) sum += achievementrewardactive(table_, j);
        return sum;
    }
    double D() const override { return dinocount(gs_); }

  private:
    std::vector<double> levels_;
    AchievementTable table_;
    const GameState& gs_;
};
} // namespace

double dinocount(const GameState& gs) {
    double d = 0;
    for (double copies : gs.dinolist) d += copies;
    return d;
}

double boost38(const StatInputs& in) {
    return roundNearest((kBasePower + in.A(5, 14) + in.P(39) * in.D() + in.U(38)) *
                        (1 + in.S(38) / kPercent));
}

double boost46(const StatInputs& in) {
    return roundNearest((kBasePower + in.A(0, 4) + in.P(47) * in.D() + in.U(46)) * (1 + in.S(46) / kPercent));
}

double boost1(const StatInputs& in) {
    return roundNearest((kBasePower + in.A(0, 4) + (in.P(25) + in.P(47)) * in.D() + in.U(1) + in.S(1)) *
                        (1 + (in.S(23) + in.S(46)) / kPercent));
}

double boost0(const StatInputs& in) {
    return roundNearest((kBasePower + in.A(5, 14) + (in.P(24) + in.P(39)) * in.D() + in.U(0) + in.S(0)) *
                        (1 + (in.S(22) + in.S(38)) / kPercent));
}

double boost7(const StatInputs& in) {
    return in.U(7) + in.S(7);
}

double boost8(const StatInputs& in) {
    return kBaseCriticalMultiplier + in.P(27) * in.D() + in.A(25, 29) + in.U(8) + in.S(8);
}

double boost2(const StatInputs& in) {
    return (1 - in.U(2) - in.S(2)) * kAutoclickSteps;
}

double boost9(const StatInputs& in) {
    return in.A(15, 19) + in.U(9) + in.S(9);
}

double boost5(const StatInputs& in) {
    return kBaseGoldDrop + in.P(26) * in.D() + in.A(30, 34) + in.U(5) + in.S(5);
}

double boost6(const StatInputs& in) {
    return in.U(6) + in.S(6);
}
double boost11(const StatInputs& in) {
    return in.U(11) + in.S(11);
}
double boost12(const StatInputs& in) {
    return kBaseDinoChance + in.U(12) + in.S(12);
}
double boost13(const StatInputs& in) {
    return in.U(13) + in.S(13);
}
double boost14(const StatInputs& in) {
    return kBaseGemAmount + in.U(14) + in.S(14);
}
double boost3(const StatInputs& in) {
    return in.U(3) + in.S(3);
}
double boost4(const StatInputs& in) {
    return in.A(20, 24) + in.U(4) + in.S(4);
}
double boost37(const StatInputs& in) {
    return kBaseBoneValue + in.U(37);
}
double boost36(const StatInputs& in) {
    return kBaseBoneValue + in.U(36);
}
double boost44(const StatInputs& in) {
    return kBaseGoldCritAmount + in.U(44) + in.S(44);
}
double boost45(const StatInputs& in) {
    return kBaseRareEggChance + in.U(45);
}

double boost15(const StatInputs& in) {
    return in.S(15) / kPercent + (in.P(29) * in.D()) / kPercent;
}
double boost16(const StatInputs& in) {
    return in.S(16) / kPercent + (in.P(30) * in.D()) / kPercent;
}
double boost17(const StatInputs& in) {
    return in.S(17) / kPercent + (in.P(31) * in.D()) / kPercent;
}
double boost18(const StatInputs& in) {
    return in.S(18) / kPercent + (in.P(32) * in.D()) / kPercent;
}

// P28 counts twice: once per dinosaur owned, and once more as a percentage on the whole.
double boost10(const StatInputs& in) {
    return (kBasePointBoost + in.A(35, 39) + in.U(10) + in.P(28) * in.D()) * (1 + in.P(28) / kPercent);
}

// The piggybank and the offline income take their prestige totals once, not per dinosaur.
double boost19(const StatInputs& in) {
    return kBasePiggybank + in.U(19) + in.S(19) + in.P(33);
}
double boost20(const StatInputs& in) {
    return in.U(20) + in.S(20) + in.P(34);
}
double boost21(const StatInputs& in) {
    return kBaseOfflineDuration + in.U(21) + in.S(21) + in.P(35) * in.D();
}

double pointboost(const StatInputs& in, int rarity) {
    double p = boost10(in);
    switch (rarity) {
    case kRarityCommon:
        p = p + boost15(in);
        break;
    case kRarityRare:
        p = p + boost16(in);
        break;
    case kRarityEpic:
        p = p + boost17(in);
        break;
    case kRarityLegendary:
        p = p + boost18(in);
        break;
    default:
        break;
    }
    return p;
}

SavedStatInputs::SavedStatInputs(SaveStore& store, const GameState& gs) : store_(store), gs_(gs) {}
double SavedStatInputs::U(int upgrade) const { return upgrade_value(store_, upgrade); }
double SavedStatInputs::S(int ability) const { return AbilityValuetotal(gs_, ability); }
double SavedStatInputs::P(int ability) const { return AbilityValuetotalPrestige(gs_, ability); }
double SavedStatInputs::A(int first, int last) const {
    if (!table_) table_ = load_achievements(store_);
    double sum = 0;
    for (int j = first; j <= last; ++j) sum += achievementrewardactive(*table_, j);
    return sum;
}
double SavedStatInputs::D() const { return dinocount(gs_); }

double pointboost(SaveStore& store, const GameState& gs, int rarity) {
    return pointboost(SavedStatInputs(store, gs), rarity);
}

StatSheet computeStatSheet(SaveStore& store, const GameState& gs) {
    const RefreshInputs in(store, gs);
    StatSheet s;
    s.clickpower = gs.clickpower;
    s.minclickpower = boost38(in);
    s.minautoclickpower = boost46(in);
    s.autoclickerpower = boost1(in);
    s.maxclickpower = boost0(in);
    s.criticalchance = boost7(in);
    s.criticalmultiplier = boost8(in);
    s.autoclickinterval = boost2(in);
    s.clickreduction = boost9(in);
    s.golddrop = boost5(in);
    s.gemchance = boost6(in);
    s.fossilchance = boost11(in);
    s.dinochance = boost12(in);
    s.mysticchance = boost13(in);
    s.gemammount = boost14(in);
    s.doublehatchchance = boost3(in);
    s.triplehatchchance = boost4(in);
    s.dinos = dinocount(gs);
    s.boneminvalue = boost37(in);
    s.bonemaxvalue = boost36(in);
    s.goldcritammount = boost44(in);
    s.goldcritchance = kGoldCritChance;
    s.rareeggchance = boost45(in);
    s.commonpointboost = boost15(in);
    s.rarepointboost = boost16(in);
    s.epicpointboost = boost17(in);
    s.legendarypointboost = boost18(in);
    s.pointboost = boost10(in);
    s.piggybank = boost19(in);
    s.offlineincome = boost20(in);
    s.offlineduration = boost21(in);
    s.bonespawn = kBoneSpawn;
    return s;
}

} // namespace clutch
