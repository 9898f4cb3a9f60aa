// The economy simulator: the real game World, headless, played by a policy for many hours.
// One run plays one seed and records a row per simulated minute (currencies, collection, egg
// size, prestiges, achievements) and the moments that matter (egg sizes reached, prestiges,
// achievement unlocks, upgrades bought). Nothing here models the game: every number comes
// from the World as the game itself runs it.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace clutch::sim {

struct RuleBook;

// A run starts as a new player, who types this name into the name dialog before step
// kNameStep, as the script "5 text Sim" does in the game. With no score server the name is kept
// without an id and play starts on the egg screen. A run from a save that holds a name (the
// rich save) opens no dialog, and the typed name is ignored, as in the game.
inline constexpr const char* kPlayerName = "Sim";
inline constexpr std::int64_t kNameStep = 5;

// The clock at the start of a run, in days since 1970 (any fixed moment: runs repeat).
inline constexpr double kDefaultStartTime = 20000.5;

struct Config {
    double hours = 1;
    std::string policy = "idle"; // idle, tapper, greedy, sessions
    double tapsPerSecond = 5;    // tapper, greedy and the sessions' play
    double prestigeGain = 0.2;   // greedy: prestige when the points it adds reach this × those given up
    bool fast = true;            // saves in memory, look-only entities not made
    double startTime = kDefaultStartTime;
    std::filesystem::path dataDir; // the seed's save folder (empty: none kept)
    bool rich = false;             // start from a rich save (writeRichSave)
    std::string os = "desktop";
    std::string assetDir; // the pictures; empty: as the game finds them beside the executable
    // A new game's premium upgrade levels bought before the start ({index, level}), their
    // gems already paid.
    std::vector<std::pair<int, int>> boughtAtStart;
    bool buysPremium = true; // greedy: also spends gems in the premium shop
    // The rules the World plays by (Rules.h); none: the game's own, as the game plays.
    std::shared_ptr<const RuleBook> rules;
};

struct Row {
    double hours, gold, gems, bones, dinos, totalpoints, eggclicks, prestiges, achievements, upgrades;
    // Gold earned since the start, by source (see stats/GoldEarned.h).
    double earnedEggs, earnedCriticals, earnedPiggybank, earnedOffline;
};

struct Event {
    double hours;     // to the step
    std::string kind; // eggsize, species, prestige, achievement, upgrade, chest, away, offlineincome
    double what;      // the egg size, the species, the achievement, the upgrade, the income
    std::string name; // the species', achievement's or upgrade's name; empty for the others
};

struct Result {
    std::uint64_t seed = 0;
    std::vector<Row> rows;
    std::vector<Event> events;
    std::int64_t steps = 0; // steps the World ran (time away runs none)
    double seconds = 0;     // wall time of the run
    std::string error;
};

// Plays one seed. The World starts as `clutch --headless --score-server off --seed SEED
// --start-time T` would with the same save folder and a script that types the name.
Result runSeed(const Config& c, std::uint64_t seed);

// An upgrade's name as its card shows it ("Clickpower").
std::string upgradeName(int index);

// The policy names runSeed knows.
bool knownPolicy(const std::string& name);

// The save files of a rich player: every species at 1000 copies, every achievement unlocked.
Status writeRichSave(const std::filesystem::path& dir);

// The whole text into the file; a failure says which file and why, in one line.
Status writeFile(const std::filesystem::path& file, const std::string& text);

Status writeCsv(const Result& r, const std::filesystem::path& file);
Status writeEvents(const Result& r, const std::filesystem::path& file);
bool readCsv(const std::filesystem::path& file, Result& r);
bool readEvents(const std::filesystem::path& file, Result& r);

inline constexpr const char* kCsvHeader = "hours,gold,gems,bones,dinos,totalpoints,eggclicks,prestiges,"
                                          "achievements,upgrades,earned_eggs,earned_criticals,"
                                          "earned_piggybank,earned_offline";
inline constexpr const char* kEventsHeader = "hours,kind,what,name";

} // namespace clutch::sim
