// The dinosaur grant (`dinoreward`): rolls a rarity pool and a species from it, may double and
// triple the copies, adds them to the collection, shows one reveal card per copy on the egg
// screen, marks level-ups for the dinos tab, counts the achievements and refreshes the egg's
// stat sheet. The hatch asks for it (a rare egg with boosted odds) and so does the treasure
// chest; it happens on any screen, only the reveal cards need the egg screen.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace clutch {

class Entity;
class Stage;
struct DinoRules;

// The pools, by rarity. Species not listed here are never granted.
inline constexpr std::array<int, 8> kCommonPool{0, 1, 2, 3, 4, 5, 6, 7};
inline constexpr std::array<int, 7> kRarePool{15, 16, 17, 18, 19, 20, 21};
inline constexpr std::array<int, 3> kEpicPool{23, 24, 25};
inline constexpr std::array<int, 2> kLegendaryPool{29, 30};

// The pool a draw of 0 to 100 falls in by the odds given (the game's own without them);
// boosted odds only ever give legendary or epic.
std::span<const int> grantPool(const DinoRules& rules, int draw, bool boosted);
std::span<const int> grantPool(int draw, bool boosted);

// The odds modes of a grant: the normal odds, or the boosted ones, which either of two modes
// gives (the rare egg passes kBoostedOdds).
inline constexpr int kNormalOdds = 0;
inline constexpr int kBoostedOdds = 1;
inline constexpr int kBoostedOddsAlso = 2;
constexpr bool boostedOdds(int oddsMode) {
    return oddsMode == kBoostedOdds || oddsMode == kBoostedOddsAlso;
}

// Grants one hatched dinosaur with the odds of `oddsMode`. `requester` is the entity that asked
// (the egg or the chest): the popups and cards stand in front of it.
void dinoreward(Entity& requester, int oddsMode = kNormalOdds);

// The species whose level rose since the dinos list was last opened, one mark per copy: a part
// of the run (World::part) that the egg starts empty, the grant marks and each list opening
// empties; the dinos list shows a badge on their cards.
struct LevelUps {
    std::vector<int> newdinolist;
};
std::vector<int>& newdinolist(Stage& w);

} // namespace clutch
