// The one palette of the game, defined here and used everywhere: each currency has its colour,
// each rarity its colour (shared by the rarity badge and the card outline), green for
// "ENHANCE" and good news, grey for "MAX" and locked things, red for "TRIPLE HATCH".
#pragma once

#include "platform/Canvas.h"

namespace clutch::palette {

inline constexpr Color kWhite{255, 255, 255, 255};
inline constexpr Color kBlack{0, 0, 0, 255};
inline constexpr Color kInk{40, 52, 64, 255}; // body text on light faces

inline constexpr Color kGold{0xF5, 0xB8, 0x3D, 255};
inline constexpr Color kGems{0x3B, 0xB7, 0xE8, 255};
inline constexpr Color kBones{0xE8, 0xDC, 0xC8, 255};

inline constexpr Color kCommon{0x8D, 0x6E, 0x63, 255};
inline constexpr Color kRare{0x1E, 0x88, 0xE5, 255};
inline constexpr Color kEpic{0x8E, 0x24, 0xAA, 255};
inline constexpr Color kLegendary{0xFB, 0x8C, 0x00, 255};

inline constexpr Color kGreen{0, 128, 0, 255};
inline constexpr Color kGreenText{0, 112, 0,
                                  255}; // green text on white and light grey faces, dark enough to read
inline constexpr Color kGrey{0x8A, 0x8A, 0x8A, 255};
inline constexpr Color kGreyText{0x59, 0x59, 0x59, 255}; // grey text on white faces, dark enough to read
inline constexpr Color kRed{255, 0, 0, 255};

// The rarity colour of a rarity number (1 common .. 4 legendary); grey for anything else.
constexpr Color rarityColor(int rarity) {
    switch (rarity) {
    case 1:
        return kCommon;
    case 2:
        return kRare;
    case 3:
        return kEpic;
    case 4:
        return kLegendary;
    default:
        return kGrey;
    }
}

// Screen backgrounds: a soft vertical gradient, top colour then bottom colour.
struct BackdropColors {
    Color top, bottom;
};
inline constexpr BackdropColors kBackdrops[] = {
    {{0xFF, 0xE9, 0xB8, 255}, {0xF6, 0xA8, 0x6B, 255}}, // 0 start
    {{0xBF, 0xE8, 0xFF, 255}, {0xFF, 0xF1, 0xD0, 255}}, // 1 egg
    {{0xD8, 0xF3, 0xC8, 255}, {0x9F, 0xD8, 0x8E, 255}}, // 2 dinos
    {{0xF0, 0xE0, 0xFF, 255}, {0xC9, 0xA8, 0xEE, 255}}, // 3 prestige dinos
    {{0x3A, 0x2A, 0x5A, 255}, {0x8E, 0x4A, 0x9A, 255}}, // 4 prestige
    {{0xFF, 0xF4, 0xD0, 255}, {0xF7, 0xD0, 0x8A, 255}}, // 5 achievements
    {{0xD6, 0xEC, 0xFF, 255}, {0x9D, 0xC6, 0xF0, 255}}, // 6 upgrades
    {{0xE0, 0xF8, 0xFF, 255}, {0x8F, 0xD6, 0xE8, 255}}, // 7 premium upgrades
    {{0xE4, 0xE8, 0xF4, 255}, {0xA8, 0xB4, 0xD4, 255}}, // 8 leaderboard
};

} // namespace clutch::palette
