// The stat indices: the one numbering that upgrade levels and dinosaur abilities share, each
// index named after the stat it feeds. An upgrade's level and an ability's value at the same
// index feed the same stat (upgrade 5 and ability 5 both raise the gold drop); the indices
// that only abilities use carry a percentage or an amount per dinosaur owned in their name.
// Upgrades are named `upgrades::kGoldDrop` and abilities `abilities::kGoldDropPerDino`: both
// are this list.
#pragma once

namespace clutch {

namespace statindex {
inline constexpr int kMaxClickPower = 0;
inline constexpr int kAutoclickerPower = 1;
inline constexpr int kAutoclickInterval = 2;
inline constexpr int kDoubleHatchChance = 3;
inline constexpr int kTripleHatchChance = 4;
inline constexpr int kGoldDrop = 5;
inline constexpr int kGemChance = 6;
inline constexpr int kCriticalChance = 7;
inline constexpr int kCriticalMultiplier = 8;
inline constexpr int kClickReduction = 9;
inline constexpr int kPointBoost = 10;
inline constexpr int kFossilChance = 11;
inline constexpr int kDinoChance = 12;
inline constexpr int kMysticChance = 13;
inline constexpr int kGemAmount = 14;
inline constexpr int kCommonPointBoost = 15;
inline constexpr int kRarePointBoost = 16;
inline constexpr int kEpicPointBoost = 17;
inline constexpr int kLegendaryPointBoost = 18;
inline constexpr int kPiggybank = 19;
inline constexpr int kOfflineIncome = 20;
inline constexpr int kOfflineDuration = 21;
inline constexpr int kMaxClickPowerPercent = 22;
inline constexpr int kAutoclickerPowerPercent = 23;
inline constexpr int kMaxClickPowerPerDino = 24;
inline constexpr int kAutoclickerPowerPerDino = 25;
inline constexpr int kGoldDropPerDino = 26;
inline constexpr int kCriticalMultiplierPerDino = 27;
inline constexpr int kPointBoostPerDino = 28;
inline constexpr int kCommonPointBoostPerDino = 29;
inline constexpr int kRarePointBoostPerDino = 30;
inline constexpr int kEpicPointBoostPerDino = 31;
inline constexpr int kLegendaryPointBoostPerDino = 32;
inline constexpr int kPiggybankPerDino = 33;
inline constexpr int kOfflineIncomePerDino = 34;
inline constexpr int kOfflineDurationPerDino = 35;
inline constexpr int kBoneMaxValue = 36;
inline constexpr int kBoneMinValue = 37;
inline constexpr int kMinClickPower = 38;
inline constexpr int kMinClickPowerPerDino = 39;
inline constexpr int kRageDuration = 40;
inline constexpr int kRageMultiplier = 41;
inline constexpr int kRageDurationPerDino = 42;
inline constexpr int kRageMultiplierPerDino = 43;
inline constexpr int kGoldCritAmount = 44;
inline constexpr int kRareEggChance = 45;
inline constexpr int kMinAutoclickPower = 46;
inline constexpr int kMinAutoclickPowerPerDino = 47;
inline constexpr int kGoldCritChance = 48;
// Where the two read one index differently: upgrade 38 and 46 add to the smallest press and
// autoclick power, abilities 38 and 46 raise it by a percentage.
inline constexpr int kMinClickPowerPercent = kMinClickPower;
inline constexpr int kMinAutoclickPowerPercent = kMinAutoclickPower;
} // namespace statindex

namespace upgrades = statindex;
namespace abilities = statindex;

} // namespace clutch
