/*
 * Derives the player's stats from rule bases, achievement rewards, upgrades and dinosaur
 * abilities. The boost formulas see only a StatInputs: U is an upgrade's value, S and P an
 * ability's normal and prestige totals, A a sum of rewards, D the dinosaur count. RefreshInputs
 * loads the saved data up front for a whole sheet, and SavedStatInputs fetches it as a single
 * formula asks. computeStatSheet runs the formulas and caps the results at the end; a formula
 * called directly returns its value uncapped.
 */
#include "stats/Formulas.h"

#include "achievements/Achievements.h"
#include "platform/Rounding.h"
#include "state/GameState.h"
#include "state/Saturate.h"
#include "stats/Catalogue.h"
#include "stats/Levels.h"
#include "stats/StatRules.h"
#include "stats/Upgrades.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace clutch {

namespace {
constexpr double kBoneSpawn = 0; // the bone timer stays dormant

// The rewards of the unlocked achievements of the groups `first` to `last`, every tier of each.
double rewards(const StatInputs& in, int first, int last) {
    // A group constant is the index of the group's first tier, so adding kAchievementTiers - 1 to
    // the last one reaches its final tier. Passing the same group twice sums just that group; two
    // different ones also take in whatever lies between them.
    return in.A(first, last + kAchievementTiers - 1);
}

// The inputs of one whole refresh: the level list and the achievement table read once, the
// dinosaur lists as they are. Nothing writes the store while a refresh runs, so every formula
// sees what it would have read for itself.
class RefreshInputs final : public StatInputs {
  public:
    // Members are initialised in the order they are declared, and rules_ comes last. The two loads
    // must therefore use the parameter `rules`, as rules_ is not yet set when they run.
    RefreshInputs(SaveStore& store, const GameState& gs, FormulaRules rules)
        : levels_(load_upgrade_levels(store, rules.stats)), table_(load_achievements(store)), gs_(gs),
          rules_(rules) {}
    double U(int upgrade) const override {
        // An upgrade outside the loaded list counts as level 0 but still goes through the curve.
        // The sign is tested first because a negative index would turn huge in the cast.
        const bool stored = upgrade >= 0 && static_cast<std::size_t>(upgrade) < levels_.size();
        return upgradeCurve(rules_.stats, upgrade, stored ? levels_[static_cast<std::size_t>(upgrade)] : 0.0);
    }
    double S(int ability) const override { return AbilityValuetotal(rules_.stats, gs_, ability); }
    double P(int ability) const override { return AbilityValuetotalPrestige(rules_.stats, gs_, ability); }
    double A(int first, int last) const override {
        double sum = 0;
        // Both ends are included; a range with first above last adds up to 0.
        for (int j = first; j <= last; ++j) sum += achievementrewardactive(rules_.achievements, table_, j);
        return sum;
    }
    double D() const override { return dinocount(gs_); }
    const StatRules& statRules() const override { return rules_.stats; }

  private:
    std::vector<double> levels_;
    AchievementTable table_;
    // Held by reference, so the state must outlive this object, and the dinosaur lists are read
    // live.
    const GameState& gs_;
    FormulaRules rules_;
};
} // namespace

double dinocount(const GameState& gs) {
    double d = 0;
    // Adds copies, not species: three of one and two of another make 5.
    for (double copies : gs.dinolist) d += copies;
    return d;
}

double boost38(const StatInputs& in) {
    // Flat parts are added first, then the percentage scales the whole sum, and rounding comes
    // once at the end. An S total equal to kPercent doubles the sum.
    return roundNearest((in.statRules().basePower + rewards(in, kGroupDinos, kGroupPresses) +
                         in.P(abilities::kMinClickPowerPerDino) * in.D() + in.U(upgrades::kMinClickPower)) *
                        (1 + in.S(abilities::kMinClickPowerPercent) / kPercent));
}

double boost46(const StatInputs& in) {
    // Same shape as boost38, but the rewards come from the click power group alone.
    return roundNearest((in.statRules().basePower + rewards(in, kGroupClickpower, kGroupClickpower) +
                         in.P(abilities::kMinAutoclickPowerPerDino) * in.D() +
                         in.U(upgrades::kMinAutoclickPower)) *
                        (1 + in.S(abilities::kMinAutoclickPowerPercent) / kPercent));
}

double boost1(const StatInputs& in) {
    // The minimum's per-dinosaur and percentage abilities count here as well, so they lift both
    // ends of the range; its upgrade counts only in boost46. The two percentages are added before
    // they are applied: a quarter of kPercent each gives a factor of 1.5, not 1.25 × 1.25 =
    // 1.5625.
    return roundNearest(
        (in.statRules().basePower + rewards(in, kGroupClickpower, kGroupClickpower) +
         (in.P(abilities::kAutoclickerPowerPerDino) + in.P(abilities::kMinAutoclickPowerPerDino)) * in.D() +
         in.U(upgrades::kAutoclickerPower) + in.S(abilities::kAutoclickerPower)) *
        (1 + (in.S(abilities::kAutoclickerPowerPercent) + in.S(abilities::kMinAutoclickPowerPercent)) /
                 kPercent));
}

double boost0(const StatInputs& in) {
    // The click counterpart of boost1, with the same reward groups as boost38, so an unlocked
    // achievement there moves minimum and maximum together.
    return roundNearest(
        (in.statRules().basePower + rewards(in, kGroupDinos, kGroupPresses) +
         (in.P(abilities::kMaxClickPowerPerDino) + in.P(abilities::kMinClickPowerPerDino)) * in.D() +
         in.U(upgrades::kMaxClickPower) + in.S(abilities::kMaxClickPower)) *
        (1 + (in.S(abilities::kMaxClickPowerPercent) + in.S(abilities::kMinClickPowerPercent)) / kPercent));
}

double boost7(const StatInputs& in) {
    return in.U(upgrades::kCriticalChance) + in.S(abilities::kCriticalChance);
}

double boost8(const StatInputs& in) {
    // A plain sum: nothing is divided by kPercent or rounded, so each term must already be in the
    // multiplier's own unit.
    return in.statRules().baseCriticalMultiplier + in.P(abilities::kCriticalMultiplierPerDino) * in.D() +
           rewards(in, kGroupCriticals, kGroupCriticals) + in.U(upgrades::kCriticalMultiplier) +
           in.S(abilities::kCriticalMultiplier);
}

double boost2(const StatInputs& in) {
    // Upgrade and ability are fractions taken off 1, so 0.2 and 0.1 leave 0.7 of autoclickSteps.
    // They are subtracted together, not one after the other.
    return (1 - in.U(upgrades::kAutoclickInterval) - in.S(abilities::kAutoclickInterval)) *
           in.statRules().autoclickSteps;
}

double boost9(const StatInputs& in) {
    return rewards(in, kGroupHatches, kGroupHatches) + in.U(upgrades::kClickReduction) +
           in.S(abilities::kClickReduction);
}

double boost5(const StatInputs& in) {
    return in.statRules().baseGoldDrop + in.P(abilities::kGoldDropPerDino) * in.D() +
           rewards(in, kGroupGold, kGroupGold) + in.U(upgrades::kGoldDrop) + in.S(abilities::kGoldDrop);
}

double boost6(const StatInputs& in) {
    return in.U(upgrades::kGemChance) + in.S(abilities::kGemChance);
}
double boost11(const StatInputs& in) {
    return in.U(upgrades::kFossilChance) + in.S(abilities::kFossilChance);
}
double boost12(const StatInputs& in) {
    return in.statRules().baseDinoChance + in.U(upgrades::kDinoChance) + in.S(abilities::kDinoChance);
}
double boost13(const StatInputs& in) {
    return in.U(upgrades::kMysticChance) + in.S(abilities::kMysticChance);
}
double boost14(const StatInputs& in) {
    return in.statRules().baseGemAmount + in.U(upgrades::kGemAmount) + in.S(abilities::kGemAmount);
}
double boost3(const StatInputs& in) {
    return in.U(upgrades::kDoubleHatchChance) + in.S(abilities::kDoubleHatchChance);
}
double boost4(const StatInputs& in) {
    return rewards(in, kGroupDoubleHatch, kGroupDoubleHatch) + in.U(upgrades::kTripleHatchChance) +
           in.S(abilities::kTripleHatchChance);
}
double boost37(const StatInputs& in) {
    // Starts from the same base as boost36; the two differ only by their upgrades, and are equal
    // when both upgrades give the same value.
    return in.statRules().baseBoneValue + in.U(upgrades::kBoneMinValue);
}
double boost36(const StatInputs& in) {
    return in.statRules().baseBoneValue + in.U(upgrades::kBoneMaxValue);
}
double boost44(const StatInputs& in) {
    return in.statRules().baseGoldCritAmount + in.U(upgrades::kGoldCritAmount) +
           in.S(abilities::kGoldCritAmount);
}
double boost45(const StatInputs& in) {
    return in.statRules().baseRareEggChance + in.U(upgrades::kRareEggChance);
}

double boost15(const StatInputs& in) {
    // Gives a fraction to be added to boost10, not a factor: it has no base of 1 and is 0 when
    // both ability totals are 0. boost16, boost17 and boost18 work the same way for their
    // rarities.
    return in.S(abilities::kCommonPointBoost) / kPercent +
           (in.P(abilities::kCommonPointBoostPerDino) * in.D()) / kPercent;
}
double boost16(const StatInputs& in) {
    return in.S(abilities::kRarePointBoost) / kPercent +
           (in.P(abilities::kRarePointBoostPerDino) * in.D()) / kPercent;
}
double boost17(const StatInputs& in) {
    return in.S(abilities::kEpicPointBoost) / kPercent +
           (in.P(abilities::kEpicPointBoostPerDino) * in.D()) / kPercent;
}
double boost18(const StatInputs& in) {
    return in.S(abilities::kLegendaryPointBoost) / kPercent +
           (in.P(abilities::kLegendaryPointBoostPerDino) * in.D()) / kPercent;
}

// P28 counts twice: once per dinosaur owned, and once more as a percentage on the whole.
double boost10(const StatInputs& in) {
    // With P at 2, five dinosaurs and the other three terms at 3, this is (3 + 10) × (1 + 2 /
    // kPercent). The second use of P does not depend on the dinosaur count.
    return (in.statRules().basePointBoost + rewards(in, kGroupDinoLevel, kGroupDinoLevel) +
            in.U(upgrades::kPointBoost) + in.P(abilities::kPointBoostPerDino) * in.D()) *
           (1 + in.P(abilities::kPointBoostPerDino) / kPercent);
}

// The piggybank and the offline income take their prestige totals once, not per dinosaur.
double boost19(const StatInputs& in) {
    return in.statRules().basePiggybank + in.U(upgrades::kPiggybank) + in.S(abilities::kPiggybank) +
           in.P(abilities::kPiggybankPerDino);
}
double boost20(const StatInputs& in) {
    return in.U(upgrades::kOfflineIncome) + in.S(abilities::kOfflineIncome) +
           in.P(abilities::kOfflineIncomePerDino);
}
double boost21(const StatInputs& in) {
    // Unlike the two above, the prestige total is multiplied by the count: 60 from the other
    // terms, P at 0.5 and 20 dinosaurs make 70.
    return in.statRules().baseOfflineDuration + in.U(upgrades::kOfflineDuration) +
           in.S(abilities::kOfflineDuration) + in.P(abilities::kOfflineDurationPerDino) * in.D();
}

double pointboost(const StatInputs& in, int rarity) {
    // The rarity's boost is added to the general one, not multiplied: 1.5 and 0.25 give 1.75. A
    // rarity outside the four cases, such as the 0 dinoRarity gives for a bad index, gets the
    // general boost alone.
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

const StatRules& StatInputs::statRules() const {
    // The fallback for inputs that carry no rules; both input classes here override it.
    return kGameStatRules;
}

SavedStatInputs::SavedStatInputs(SaveStore& store, const GameState& gs)
    : SavedStatInputs(store, gs, gameFormulaRules()) {}
SavedStatInputs::SavedStatInputs(SaveStore& store, const GameState& gs, FormulaRules rules)
    : store_(store), gs_(gs), rules_(rules) {}
double SavedStatInputs::U(int upgrade) const {
    return upgrade_value(store_, rules_.stats, upgrade);
}
double SavedStatInputs::S(int ability) const {
    return AbilityValuetotal(rules_.stats, gs_, ability);
}
double SavedStatInputs::P(int ability) const {
    return AbilityValuetotalPrestige(rules_.stats, gs_, ability);
}
double SavedStatInputs::A(int first, int last) const {
    // The table is loaded on the first call and then kept, so formulas without rewards never load
    // it. An achievement unlocked later is not seen by this object; build a new one after a
    // change.
    if (!table_) table_ = load_achievements(store_);
    double sum = 0;
    for (int j = first; j <= last; ++j) sum += achievementrewardactive(rules_.achievements, *table_, j);
    return sum;
}
double SavedStatInputs::D() const {
    return dinocount(gs_);
}
const StatRules& SavedStatInputs::statRules() const {
    return rules_.stats;
}

double pointboost(SaveStore& store, const GameState& gs, int rarity) {
    // The temporary lives until the call returns, so its table is loaded once at most and nothing
    // carries over to the next call.
    return pointboost(SavedStatInputs(store, gs), rarity);
}
double pointboost(SaveStore& store, const GameState& gs, int rarity, FormulaRules rules) {
    return pointboost(SavedStatInputs(store, gs, rules), rarity);
}

StatSheet computeStatSheet(SaveStore& store, const GameState& gs) {
    return computeStatSheet(store, gs, gameFormulaRules());
}

StatSheet computeStatSheet(SaveStore& store, const GameState& gs, FormulaRules rules) {
    const RefreshInputs in(store, gs, rules);
    StatSheet s;
    // Copied from the state as it stands, not derived.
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
    // Straight from the rules: no upgrade, ability or achievement adds to it.
    s.goldcritchance = rules.stats.goldCritChance;
    s.rareeggchance = boost45(in);
    // The rarity boosts are stored without the general one; whoever wants the full boost of a
    // rarity adds pointboost, as the function of that name does.
    s.commonpointboost = boost15(in);
    s.rarepointboost = boost16(in);
    s.epicpointboost = boost17(in);
    s.legendarypointboost = boost18(in);
    s.pointboost = boost10(in);
    s.piggybank = boost19(in);
    s.offlineincome = boost20(in);
    s.offlineduration = boost21(in);
    s.bonespawn = kBoneSpawn;
    // At the largest amounts a save can hold a sum goes past the largest number: the stat stays
    // at that number, so the panel, the payouts and the saves never see an infinity.
    s.forEach([](const char*, double& value) { value = saturate(value); });
    return s;
}

} // namespace clutch
