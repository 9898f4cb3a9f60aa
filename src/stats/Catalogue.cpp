/*
 * Answers questions about one species or ability from the tables: its numbers, its title, its
 * texts. An index first becomes a row pointer, null when out of range, and each function picks its
 * own neutral answer for null. The functions without a rules argument pass the game's own rules,
 * while the ability texts come from one fixed table whatever the rules.
 */
#include "stats/Catalogue.h"

#include "stats/Levels.h"
#include "stats/StatRules.h"
#include "ui/NumberText.h"

#include <cstddef>

namespace clutch {

namespace {
const SpeciesRow* row(const StatRules& rules, int species) {
    // The range test must come before the cast: -1 turned into a size_t would be a huge index.
    if (species < 0 || species >= kSpeciesCount) return nullptr;
    return &rules.species[static_cast<std::size_t>(species)];
}
const SpeciesRow* row(int species) {
    return row(kGameStatRules, species);
}

const AbilityRow* abilityRow(int ability) {
    // Index 52 passes and has a "No ability" row of its own; -1 and 53 give null.
    if (ability < 0 || ability >= kAbilityCount) return nullptr;
    return &kAbilities[static_cast<std::size_t>(ability)];
}

constexpr std::string_view kNoAbilityText = "No ability";
constexpr std::string_view kLevelMark = " Lv";
} // namespace

// The rarity and the name are the species' own: the drop pools (dinos/Grant.h) list the
// species of each rarity, so no rules change them.
std::string_view dinoName(int species) {
    return row(species) ? row(species)->name : std::string_view();
}
int dinoRarity(int species) {
    return row(species) ? row(species)->rarity : 0;
}
int dinoPoints(const StatRules& rules, int species) {
    return row(rules, species) ? row(rules, species)->points : 0;
}
int dinoPoints(int species) {
    return dinoPoints(kGameStatRules, species);
}
int dinoAbilityAssign(const StatRules& rules, int species) {
    // A valid species can give kNoAbility too (10 to 14 do in kSpecies), so this answer does not
    // prove a bad index.
    return row(rules, species) ? row(rules, species)->ability : kNoAbility;
}
int dinoAbilityAssign(int species) {
    return dinoAbilityAssign(kGameStatRules, species);
}
int dinoAbilityAssignPrestige(const StatRules& rules, int species) {
    return row(rules, species) ? row(rules, species)->prestigeAbility : kNoAbility;
}
int dinoAbilityAssignPrestige(int species) {
    return dinoAbilityAssignPrestige(kGameStatRules, species);
}

double dinoValues(const StatRules& rules, int species, double count) {
    // Six copies of species 0 are level 3, so 10 per level gives 30. Species 10 gives a value
    // although its ability is -1.
    return row(rules, species) ? row(rules, species)->valuePerLevel * dinoLevel(count) : 0.0;
}
double dinoValues(int species, double count) {
    return dinoValues(kGameStatRules, species, count);
}

double dinoValuesPrestige(const StatRules& rules, int species, double prestigeCount) {
    return row(rules, species) ? row(rules, species)->prestigeValuePerLevel * dinoLevel(prestigeCount) : 0.0;
}
double dinoValuesPrestige(int species, double prestigeCount) {
    return dinoValuesPrestige(kGameStatRules, species, prestigeCount);
}

std::string dinoTitle(int species, double count) {
    std::string title(dinoName(species));
    title += kLevelMark;
    title += numbertext(dinoLevel(count));
    return title;
}

std::string_view dinoDesc(int ability) {
    const AbilityRow* a = abilityRow(ability);
    return a ? a->description : kNoAbilityText;
}

std::string dinoValuetext(int ability, double value) {
    const AbilityRow* a = abilityRow(ability);
    if (!a) return {};
    // The sign is the row's fixed text, not taken from the value: ability 9 puts "-" before a
    // positive reduction.
    std::string text(a->prefix);
    text += numbertext(value);
    text += a->suffix;
    return text;
}

} // namespace clutch
