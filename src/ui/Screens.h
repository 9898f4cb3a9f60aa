// The screens of the game by number. Every switch names its target by number.
#pragma once

namespace clutch::screens {

inline constexpr int kStart = 0;           // rStart: name prompt and registration
inline constexpr int kEgg = 1;             // rEgg: the egg, its stats panel, the piggybank
inline constexpr int kDinos = 2;           // rDinos: dinosaurs owned
inline constexpr int kDinosPrestige = 3;   // rDinosPrestige: dinosaurs prestiged
inline constexpr int kPrestige = 4;        // rPrestige: prestige of the chosen species
inline constexpr int kAchievements = 5;    // rAchievements
inline constexpr int kUpgrades = 6;        // rUpgrades: standard upgrades
inline constexpr int kUpgradesPremium = 7; // rUpgradesPremium
inline constexpr int kLeaderboard = 8;     // rLeaderboard
inline constexpr int kCount = 9;           // the screens there are: the screen table's length

} // namespace clutch::screens
