// The player's own settings: sound on or off, reduced motion, how large numbers are written,
// vibration on or off (where the device vibrates), which first-time hints the player has seen
// (a hint is shown once per player), and whether the player deleted their online account and
// plays offline (no account is made until they ask for one). They live in their own file, "settings.ini"
// (section "settings"), which neither a prestige nor the full reset touches. A value that is missing or not
// one the key holds reads as its default, so a damaged file plays like a new one.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace clutch {

class SaveStore;
class Stage;

// How amounts of 1,000 or more are written: the short form (1.50K, 2.50B, 1.00e36) or
// scientific (1.50e3).
enum class Notation { Short, Scientific };

// The first-time hints, in the order they are offered; a seen hint is its bit in `hintsseen`,
// stored by name ("hints=\"tapegg,shop\"").
inline constexpr std::array<std::string_view, 5> kHintNames{"tapegg", "shop", "piggybank", "chest",
                                                            "prestige"};
inline constexpr unsigned kAllHintsSeen = (1u << kHintNames.size()) - 1;

struct PlayerSettings {
    bool sound = true;
    bool reducemotion = false;
    Notation notation = Notation::Short;
    bool vibration = true;  // felt only where the device can vibrate
    unsigned hintsseen = 0; // bit i: hint kHintNames[i] was seen
    bool offline = false;   // the online account was deleted: none is made until the player asks
    friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;

    // The run's own (the World's global values, read by the start-up load).
    static PlayerSettings& of(Stage& w);
    static const PlayerSettings& of(const Stage& w);
};

namespace keys {
inline constexpr const char* kSettingsFile = "settings.ini";
inline constexpr const char* kSettings = "settings";
inline constexpr const char* kSound = "sound";
inline constexpr const char* kReducemotion = "reducemotion";
inline constexpr const char* kNotation = "notation";
inline constexpr const char* kVibration = "vibration";
inline constexpr const char* kNotationShort = "short";
inline constexpr const char* kNotationScientific = "scientific";
inline constexpr const char* kHints = "hints";
inline constexpr const char* kOffline = "offline";
} // namespace keys

PlayerSettings loadPlayerSettings(SaveStore& store);
// Writes every key; the file reaches the disk with the store's next flush.
void storePlayerSettings(SaveStore& store, const PlayerSettings& s);

const char* notationName(Notation n);

} // namespace clutch
