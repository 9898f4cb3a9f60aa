// A save to test the game rules on: an in-memory store whose files hold what the game would
// have written, and the global values with their dinosaur lists.
#pragma once

#include "achievements/Achievements.h"
#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"
#include "state/GameState.h"
#include "state/SaveFiles.h"
#include "stats/Upgrades.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace clutch::testing {

struct RulesSave {
    MemoryDisk disk;
    SaveStore store{disk, nullptr};
    GameState gs;

    IniFile& persistent() { return store.file(keys::kPersistent); }

    std::optional<std::string> stored(const char* key) { return persistent().raw(keys::kPlayer, key); }

    // Stores the upgrade levels given as {index, level}; every other level 0.
    void setLevels(std::initializer_list<std::pair<int, double>> levels) {
        std::vector<double> list(kUpgradeCount, 0.0);
        for (auto [index, level] : levels) {
            if (static_cast<size_t>(index) >= list.size()) list.resize(static_cast<size_t>(index) + 1, 0.0);
            list[static_cast<size_t>(index)] = level;
        }
        persistent().setRaw(keys::kPlayer, keys::kUpgrades, encodeList(list));
    }

    std::vector<double> storedLevels() {
        return decodeList(stored(keys::kUpgrades).value_or("")).value_or(std::vector<double>{});
    }

    // Stores an achievement table with the given {index, state} rows and group counters.
    void setAchievements(std::initializer_list<std::pair<int, double>> states,
                         std::initializer_list<std::pair<int, double>> counters = {}) {
        AchievementTable table(kAchievementCount, TableRow{0, 0});
        for (auto [index, state] : states) table[static_cast<size_t>(index)][0] = state;
        for (auto [first, counter] : counters) table[static_cast<size_t>(first)][1] = counter;
        persistent().setRaw(keys::kPlayer, keys::kAchievements, encodeTable(table));
    }
};

} // namespace clutch::testing
