// The two save files, their sections and keys, the value that stands in for an absent key,
// and the operations that move the global values in and out of them: the start-up load,
// `save`, the full reset and the prestige wipe.
//
// "persistent.ini" holds what a prestige keeps (account, gems, bones, prestige counts,
// upgrade levels, achievements); "temporary.ini" holds the current run (gold, egg,
// dinosaurs, piggybank, treasure chest).
#pragma once

namespace clutch {

struct GameState;
class SaveStore;
class Stage;

namespace keys {
inline constexpr const char* kPersistent = "persistent.ini";
inline constexpr const char* kTemporary = "temporary.ini";
inline constexpr const char* kPlayer = "player";
inline constexpr const char* kDinochest = "dinochest";

// persistent.ini, section player
inline constexpr const char* kUsername = "username";
inline constexpr const char* kPid = "pid";
inline constexpr const char* kGems = "gems";
inline constexpr const char* kBones = "bones";
inline constexpr const char* kDinoprestige = "dinoprestige";
inline constexpr const char* kUpgrades = "upgrades";
inline constexpr const char* kAchievements = "achievements";

// temporary.ini, section player
inline constexpr const char* kEggclicks = "eggclicks";
inline constexpr const char* kEggclicksleft = "eggclicksleft";
inline constexpr const char* kGold = "gold";
inline constexpr const char* kDinolist = "dinolist";
inline constexpr const char* kPiggybank = "piggybank";
inline constexpr const char* kLastonline = "lastonline";

// temporary.ini, section dinochest
inline constexpr const char* kLastopened = "lastopened";

// Values that stand in for absent keys (time stamps depend on the clock: see their owners).
inline constexpr double kNewGold = 100;
inline constexpr double kNewGems = 200;
inline constexpr double kNewBones = 0;
inline constexpr double kNewEggclicks = 10;
inline constexpr double kNewEggclicksleft = 10;
inline constexpr double kNewPiggybank = 0;
inline constexpr double kChestReadyAgoDays = 1; // "lastopened" absent: a day ago, so ready at once
} // namespace keys

// Fills every global value but `selected` from the two files.
void startupLoad(SaveStore& store, GameState& gs);

// Writes the currencies, the egg and both dinosaur lists, and syncs both files to the disk.
void save(SaveStore& store, const GameState& gs);
// The same, then a backup generation when the newest is ten minutes old.
void save(Stage& world);

// The account pair, written together whenever the score server issues an id.
void storeAccount(SaveStore& store, const GameState& gs);

// Takes a backup generation, deletes both files and restarts the game.
void fullReset(Stage& world);

// Takes a backup generation of the files as they were before the prestige, then `save`,
// deletes "temporary.ini" and restarts the game (the end of a prestige).
void prestigeWipe(Stage& world);

} // namespace clutch
