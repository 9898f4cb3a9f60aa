/*
 * Keeps achievement progress in the persistent save and decides when a tier unlocks. The saved
 * table has one row per tier, a state and a counter; consecutive tiers form a group that shares
 * the counter in its first row. Advancing a group reads its rows, changes the counter, unlocks at
 * most one tier and writes the result back. Requirements and rewards come from a rules object, the
 * game's own unless the caller passes another, and the texts put those numbers between fixed
 * words.
 */
#include "achievements/Achievements.h"

#include "platform/SaveStore.h"
#include "state/SaveFiles.h"
#include "ui/NumberText.h"

#include <algorithm>
#include <array>

namespace clutch {

namespace {
// Positions within a saved row: changing them would misread existing saves.
constexpr int kStateColumn = 0;
constexpr int kCounterColumn = 1;

bool inRange(int index) {
    return index >= 0 && index < kAchievementCount;
}

// Both ends of a range are inclusive and the first match wins. Null means no text covers the
// index, which the callers turn into an empty string.
const AchievementText* textRow(int index) {
    for (const auto& t : kAchievementTexts)
        if (index >= t.first && index <= t.last) return &t;
    return nullptr;
}

// The screen writes its numbers in full digits, never in the K/M/B form.
std::string withNumber(std::string_view before, double number, std::string_view after) {
    std::string text(before);
    text += numbertext(number);
    text += after;
    return text;
}

const AchievementRules kGameAchievementRules{};

// Copying a whole group from such an index stays inside the table only while kAchievementCount is
// a multiple of kAchievementTiers.
bool isGroupStart(int index) {
    return inRange(index) && index % kAchievementTiers == 0;
}
} // namespace

// Gives 0 outside the range, which any counter from 0 up would meet, so advanceAchievement checks
// its index first.
double achievementrequirement(const AchievementRules& rules, int index) {
    return inRange(index) ? rules.tiers[static_cast<std::size_t>(index)].requirement : 0.0;
}

double achievementvalue(const AchievementRules& rules, int index) {
    return inRange(index) ? rules.tiers[static_cast<std::size_t>(index)].reward : 0.0;
}

double achievementrequirement(int index) {
    return achievementrequirement(kGameAchievementRules, index);
}

double achievementvalue(int index) {
    return achievementvalue(kGameAchievementRules, index);
}

AchievementTable load_achievements(SaveStore& store) {
    // Decoded once per change by the store; a row that is not a pair of numbers reads as zeros.
    AchievementTable table = store.file(keys::kPersistent).table(keys::kPlayer, keys::kAchievements);
    // A short table is filled up with locked rows; a longer one keeps its extra rows.
    if (table.size() < static_cast<std::size_t>(kAchievementCount))
        table.resize(kAchievementCount, TableRow{kLocked, 0});
    for (auto& row : table)
        for (double& cell : row)
            if (cell < 0) cell = 0; // no state or counter play can make
    return table;
}

void save_achievements(SaveStore& store, const AchievementTable& table) {
    store.file(keys::kPersistent).setTable(keys::kPlayer, keys::kAchievements, table);
}

// Any state but locked earns the reward, seen or not. An index past the end of a short table gives
// 0.
double achievementrewardactive(const AchievementRules& rules, const AchievementTable& table, int index) {
    if (!inRange(index) || static_cast<std::size_t>(index) >= table.size()) return 0;
    return table[static_cast<std::size_t>(index)][kStateColumn] != kLocked ? achievementvalue(rules, index)
                                                                           : 0.0;
}

double achievementrewardactive(const AchievementTable& table, int index) {
    return achievementrewardactive(kGameAchievementRules, table, index);
}

std::optional<int> advanceAchievement(SaveStore& store, int firstIndex, double amountOrValue, bool set) {
    return advanceAchievement(store, kGameAchievementRules, firstIndex, amountOrValue, set);
}

// If the tiers need 10, 50 and 100 and a locked group's counter goes from 5 to 65, this call
// returns firstIndex, the next one, even adding 0, returns firstIndex + 1, and a third returns
// nothing. An index that doesn't start a group changes nothing.
std::optional<int> advanceAchievement(SaveStore& store, const AchievementRules& rules, int firstIndex,
                                      double amountOrValue, bool set) {
    if (!isGroupStart(firstIndex)) return std::nullopt;
    static const std::string player = keys::kPlayer, achievements = keys::kAchievements;
    IniFile& file = store.file(keys::kPersistent);
    const AchievementTable& stored = file.table(player, achievements);
    // The group's rows as load_achievements reads them: a whole table with no negative cell
    // reads as it is stored, and only the group's rows change.
    bool negative = false;
    for (const TableRow& row : stored) negative |= (row[0] < 0) | (row[1] < 0);
    const bool asStored = !negative && stored.size() >= static_cast<std::size_t>(kAchievementCount);
    const auto first = static_cast<std::size_t>(firstIndex);
    std::array<TableRow, kAchievementTiers> group;
    AchievementTable table;
    if (asStored) {
        std::copy_n(stored.begin() + static_cast<long>(first), kAchievementTiers, group.begin());
    } else {
        // The slow path works on a repaired copy of the whole table, since the stored rows may be
        // too few or hold negative cells.
        table = load_achievements(store);
        std::copy_n(table.begin() + static_cast<long>(first), kAchievementTiers, group.begin());
    }
    double& counter = group[0][kCounterColumn];
    const double value = set ? amountOrValue : counter + amountOrValue;

    // Only the lowest locked tier can unlock, and only when every tier below it already was:
    // a counter that jumps past several requirements unlocks one tier per call.
    std::optional<int> unlocked;
    for (int tier = 0; tier < kAchievementTiers; ++tier) {
        double& state = group[static_cast<std::size_t>(tier)][kStateColumn];
        if (state != kLocked) continue;
        if (achievementrequirement(rules, firstIndex + tier) <= value) {
            state = kUnlockedUnseen;
            unlocked = firstIndex + tier;
        }
        // Stops at the first locked tier whether or not it opened, which keeps unlocks in order.
        break;
    }

    // The counter is a reference into the group, so this also records progress when no tier
    // opened.
    counter = value;
    if (asStored) {
        file.setTableRows(player, achievements, first, group);
    } else {
        // Saves the whole table, so the repairs are stored along with the group.
        std::copy(group.begin(), group.end(), table.begin() + static_cast<long>(first));
        save_achievements(store, table);
    }
    return unlocked;
}

// The title shows the requirement and the description the reward, both from the game's own rules.
std::string achievementTitle(int index) {
    const AchievementText* t = textRow(index);
    return t ? withNumber(t->titleBefore, achievementrequirement(index), t->titleAfter) : std::string();
}

std::string achievementDesc(int index) {
    const AchievementText* t = textRow(index);
    return t ? withNumber(t->descBefore, achievementvalue(index), t->descAfter) : std::string();
}

} // namespace clutch
