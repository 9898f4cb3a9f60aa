/*
 * Turns stored upgrade levels into stat values, card texts and prices, and writes the levels back
 * after a raise or a reset. Reads take the store's decoded list and clamp each level to its card's
 * range before a curve sees it. Writers clamp a copy of the whole list, change it and store it
 * whole, so a raise also rewrites the other levels in their clamped form. The overloads without
 * rules pass the game's own to the ones that do the work.
 */
#include "stats/Upgrades.h"

#include "platform/ListSerializer.h"
#include "platform/Rounding.h"
#include "platform/SaveStore.h"
#include "state/Saturate.h"
#include "state/SaveFiles.h"
#include "stats/StatRules.h"
#include "ui/NumberText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace clutch {

namespace {
constexpr int kGemChanceUpgrade = 6;

const UpgradeCard* cardOf(const StatRules& rules, int index) {
    // The returned pointer points into `rules`, so it is good only as long as that object lives;
    // null means the upgrade has no card.
    for (const auto& card : rules.cards)
        if (card.index == index) return &card;
    return nullptr;
}

// A level as play can make it: none below 0, none above the upgrade's maximum (an upgrade
// without a card has none, but a level beyond 2^53 is no count any more).
double believable(const StatRules& rules, int index, double level) {
    const UpgradeCard* card = cardOf(rules, index);
    // With a maxLevel of 50, a stored 80 reads as 50 and a stored -3 as 0.
    return std::clamp(level, 0.0, card ? static_cast<double>(card->maxLevel) : kLargestCount);
}

// The list decoded once per change, kept by the store. A text that is not a list is treated as
// no list at all, so every level reads 0 and the next raise writes a sound list over it.
const std::vector<double>& cachedLevels(SaveStore& store) {
    return store.file(keys::kPersistent).list(keys::kPlayer, keys::kUpgrades);
}

std::vector<double> storedLevels(SaveStore& store, const StatRules& rules) {
    // Copied because the cached list belongs to the store and is const; the clamping must not
    // touch it.
    std::vector<double> levels = cachedLevels(store);
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = believable(rules, static_cast<int>(i), levels[i]);
    return levels;
}

void growTo(std::vector<double>& levels, std::size_t size) {
    // Only ever lengthens: entries beyond `size` in a longer list are kept, and new ones start at
    // level 0.
    if (levels.size() < size) levels.resize(size, 0.0);
}

void storeLevels(SaveStore& store, const std::vector<double>& levels) {
    store.file(keys::kPersistent).setList(keys::kPlayer, keys::kUpgrades, levels);
}

const UpgradeCurveRow* curveRow(const StatRules& rules, int index) {
    for (const auto& row : rules.curves)
        if (row.index == index) return &row;
    return nullptr;
}
} // namespace

std::vector<double> load_upgrade_levels(SaveStore& store) {
    return load_upgrade_levels(store, kGameStatRules);
}

std::vector<double> load_upgrade_levels(SaveStore& store, const StatRules& rules) {
    std::vector<double> levels = storedLevels(store, rules);
    growTo(levels, kUpgradeCount);
    return levels;
}

std::vector<ElementBound> upgradeLevelBounds(const StatRules& rules) {
    std::vector<ElementBound> bounds;
    for (const UpgradeCard& card : rules.cards)
        bounds.push_back({keys::kPersistent, keys::kPlayer, keys::kUpgrades,
                          static_cast<std::size_t>(card.index), static_cast<double>(card.maxLevel)});
    return bounds;
}

double load_upgrade(SaveStore& store, int index) {
    return load_upgrade(store, kGameStatRules, index);
}

double load_upgrade(SaveStore& store, const StatRules& rules, int index) {
    if (index < 0) return 0;
    const std::vector<double>& levels = cachedLevels(store);
    return static_cast<std::size_t>(index) < levels.size()
               ? believable(rules, index, levels[static_cast<std::size_t>(index)])
               : 0.0;
}

void upgrade_up(SaveStore& store, GameState& gs, int index) {
    upgrade_up(store, kGameStatRules, gs, index);
}

void upgrade_up(SaveStore& store, const StatRules& rules, GameState& gs, int index) {
    std::vector<double> levels = load_upgrade_levels(store, rules);
    // A negative index would wrap to a huge position once cast, so it raises nothing; the levels
    // are still stored and the game is still saved.
    if (index >= 0) {
        growTo(levels, static_cast<std::size_t>(index) + 1);
        levels[static_cast<std::size_t>(index)] += 1;
    }
    storeLevels(store, levels);
    save(store, gs);
}

void resetStandardUpgrades(SaveStore& store) {
    resetStandardUpgrades(store, kGameStatRules);
}

void resetStandardUpgrades(SaveStore& store, const StatRules& rules) {
    std::vector<double> levels = storedLevels(store, rules);
    // Only the standard upgrades go to 0, and the others keep their clamped levels. Unlike
    // upgrade_up, this does not call save.
    for (int index : kStandardUpgrades) {
        growTo(levels, static_cast<std::size_t>(index) + 1);
        levels[static_cast<std::size_t>(index)] = 0;
    }
    storeLevels(store, levels);
}

double upgradeCurve(int index, double level) {
    return upgradeCurve(kGameStatRules, index, level);
}

double upgradeCurve(const StatRules& rules, int index, double level) {
    const UpgradeCurveRow* row = curveRow(rules, index);
    if (!row) return 0;
    // At level 0 Straight and RoundedGrowth give 0 but Growth gives 1, since it is a bare power
    // and ignores the row's factor. RoundedGrowth multiplies by the level as well: base 2, factor
    // 3 and level 4 give 16 × 3 × 4 = 192.
    switch (row->kind) {
    case CurveKind::Straight:
        return level * row->factor;
    case CurveKind::Growth:
        return std::pow(row->base, level);
    case CurveKind::RoundedGrowth:
        return roundNearest(std::pow(row->base, level) * row->factor * level);
    }
    return 0;
}

double upgrade_value(SaveStore& store, int index, int extraLevels) {
    return upgrade_value(store, kGameStatRules, index, extraLevels);
}

double upgrade_value(SaveStore& store, const StatRules& rules, int index, int extraLevels) {
    // The extra levels are added after the clamp, so a preview from the maximum level is computed
    // one step beyond it.
    return upgradeCurve(rules, index, load_upgrade(store, rules, index) + extraLevels);
}

double upgradeValue6(double level) {
    return upgradeCurve(kGemChanceUpgrade, level);
}

const UpgradeCard* upgradeCard(int index) {
    return cardOf(kGameStatRules, index);
}

const UpgradeCard* upgradeCard(const StatRules& rules, int index) {
    return cardOf(rules, index);
}

std::string upgradeValueText(SaveStore& store, int index) {
    return upgradeValueText(store, kGameStatRules, index);
}

std::string upgradeValueText(SaveStore& store, const StatRules& rules, int index) {
    const UpgradeCard* card = upgradeCard(rules, index);
    if (!card) return {};
    const double level = load_upgrade(store, rules, index);
    const double now = upgrade_value(store, rules, index);
    std::string text;
    // A card marked Same keeps the now-and-next text even at its maximum; the others switch to the
    // single-value text.
    if (level >= card->maxLevel && card->atMax != AtMax::Same) {
        // GemChanceLevel puts this upgrade's level through the gem chance curve instead of showing
        // the upgrade's own value.
        const double shown =
            card->atMax == AtMax::GemChanceLevel ? upgradeCurve(rules, kGemChanceUpgrade, level) : now;
        text += card->maxBefore;
        text += numbertext(shown);
        text += card->maxAfter;
        return text;
    }
    text += card->before;
    text += numbertext(now);
    text += card->between;
    text += numbertext(upgrade_value(store, rules, index, 1));
    text += card->after;
    return text;
}

double upgradePrice(int index, double level) {
    return upgradePrice(kGameStatRules, index, level);
}

double upgradePrice(const StatRules& rules, int index, double level) {
    const UpgradeCard* card = upgradeCard(rules, index);
    if (!card) return 0;
    // Rounded up to a whole price: a base cost of 100 and a factor of 1.5 at level 3 give 337.5,
    // so 338. The level is used as passed, without a clamp.
    return std::ceil(card->baseCost * std::pow(card->factor, level));
}

} // namespace clutch
