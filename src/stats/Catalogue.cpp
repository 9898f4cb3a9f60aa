#include "stats/Catalogue.h"

#include "stats/Levels.h"
#include "ui/NumberText.h"

#include <cstddef>

namespace clutch {

namespace {
const SpeciesRow* row(int species) {
    if (species < 0 || species >= kSpeciesCount) return nullptr;
    return &kSpecies[static_cast<std::size_t>(species)];
}

const AbilityRow* abilityRow(int ability) {
    if (ability < 0 || ability >= kAbilityCount) return nullptr;
    return &kAbilities[static_cast<std::size_t>(ability)];
}

constexpr std::string_view kNoAbilityText = "No ability";
constexpr std::string_view kLevelMark = " Lv";
} // namespace

std::string_view dinoName(int species) {
    return row(species) ? row(species)->name : std::string_view();
}
int dinoRarity(int species) {
    return row(species) ? row(species)->rarity : 0;
}
int dinoPoints(int species) {
    return row(species) ? row(species)->points : 0;
}
int dinoAbilityAssign(int species) {
    return row(species) ? row(species)->ability : kNoAbility;
}
int dinoAbilityAssignPrestige(int species) {
    return row(species) ? row(species)->prestigeAbility : kNoAbility;
}

double dinoValues(int species, double count) {
    return row(species) ? row(species)->valuePerLevel * dinoLevel(count) : 0.0;
}

double dinoValuesPrestige(int species, double prestigeCount) {
    return row(species) ? row(species)->prestigeValuePerLevel * dinoLevel(prestigeCount) : 0.0;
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
    std::string text(a->prefix);
    text += numbertext(value);
    text += a->suffix;
    return text;
}

} // namespace clutch
