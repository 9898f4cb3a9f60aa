// The tests' saves. PlayerSave is a returning player's save, written into a Harness's files
// before the game starts: the name "Rex" with the id "ID_1", and whatever lists and currencies
// a test gives. RulesSave is a save to test the game rules on without a World: an in-memory
// store whose files hold what the game would have written, and the global values beside it.
// Both fill their lists with the same builders.
#pragma once

#include "Harness.h"
#include "achievements/Achievements.h"
#include "platform/IniFile.h"
#include "platform/ListSerializer.h"
#include "platform/SaveDisk.h"
#include "platform/SavedFiles.h"
#include "state/GameState.h"
#include "state/SaveFiles.h"
#include "stats/Upgrades.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace clutch::test {

// A per-species list from {species, count} pairs; every other species 0.
inline std::vector<double> perSpecies(std::initializer_list<std::pair<int, double>> counts) {
    std::vector<double> list(kSpeciesCount, 0.0);
    for (auto [species, n] : counts) list[static_cast<size_t>(species)] = n;
    return list;
}

// An upgrade level list from {index, level} pairs; every other level 0, and longer than the
// table when an index says so.
inline std::vector<double> upgradeLevels(std::initializer_list<std::pair<int, double>> levels) {
    std::vector<double> list(kUpgradeCount, 0.0);
    for (auto [index, level] : levels) {
        if (static_cast<size_t>(index) >= list.size()) list.resize(static_cast<size_t>(index) + 1, 0.0);
        list[static_cast<size_t>(index)] = level;
    }
    return list;
}

// An achievement table with the given {index, state} rows and {first index, counter} counters.
inline AchievementTable achievementTable(std::initializer_list<std::pair<int, double>> states,
                                         std::initializer_list<std::pair<int, double>> counters = {}) {
    AchievementTable t(kAchievementCount, TableRow{0, 0});
    for (auto [index, state] : states) t[static_cast<size_t>(index)][0] = state;
    for (auto [first, counter] : counters) t[static_cast<size_t>(first)][1] = counter;
    return t;
}

struct PlayerSave {
    std::vector<double> dinolist, dinoprestige, upgrades;
    AchievementTable achievements;
    std::optional<double> gold, gems, bones;

    PlayerSave& owning(std::vector<double> list) { return dinolist = std::move(list), *this; }
    PlayerSave& prestiged(std::vector<double> list) { return dinoprestige = std::move(list), *this; }
    PlayerSave& levels(std::vector<double> list) { return upgrades = std::move(list), *this; }
    PlayerSave& with(AchievementTable t) { return achievements = std::move(t), *this; }
    PlayerSave& holding(double g, double ge, double b) {
        gold = g, gems = ge, bones = b;
        return *this;
    }

    void writeTo(Harness& h) const { writeTo(h.disk.files); }

    void writeTo(std::map<std::string, std::string>& files) const {
        std::string p = "[player]\nusername=\"Rex\"\npid=\"ID_1\"\n";
        if (gems) p += "gems=" + formatStoredNumber(*gems) + "\n";
        if (bones) p += "bones=" + formatStoredNumber(*bones) + "\n";
        if (!dinoprestige.empty()) p += "dinoprestige=" + encodeList(dinoprestige) + "\n";
        if (!upgrades.empty()) p += "upgrades=" + encodeList(upgrades) + "\n";
        if (!achievements.empty()) p += "achievements=" + encodeTable(achievements) + "\n";
        files["persistent.ini"] = p;
        std::string t = "[player]\n";
        if (gold) t += "gold=" + formatStoredNumber(*gold) + "\n";
        if (!dinolist.empty()) t += "dinolist=" + encodeList(dinolist) + "\n";
        files["temporary.ini"] = t;
    }
};

struct RulesSave {
    MemoryDisk disk;
    SavedFiles files{disk};
    SaveStore& store = files.store();
    GameState gs;

    IniFile& persistent() { return files.file(keys::kPersistent); }

    std::optional<std::string> stored(const char* key) { return persistent().raw(keys::kPlayer, key); }

    // Stores the upgrade levels given as {index, level}; every other level 0.
    void setLevels(std::initializer_list<std::pair<int, double>> levels) {
        persistent().setRaw(keys::kPlayer, keys::kUpgrades, encodeList(upgradeLevels(levels)));
    }

    std::vector<double> storedLevels() {
        return decodeList(stored(keys::kUpgrades).value_or("")).value_or(std::vector<double>{});
    }

    // Stores an achievement table with the given {index, state} rows and group counters.
    void setAchievements(std::initializer_list<std::pair<int, double>> states,
                         std::initializer_list<std::pair<int, double>> counters = {}) {
        persistent().setRaw(keys::kPlayer, keys::kAchievements,
                            encodeTable(achievementTable(states, counters)));
    }
};

// The tabs' centres along the bottom edge.
inline constexpr double kTabY = 1216;
inline constexpr double kEggTabX = 72, kDinosTabX = 360, kAchievementsTabX = 504;

} // namespace clutch::test
