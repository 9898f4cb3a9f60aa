/*
 * Turns the player's settings into stored keys and back, through the SaveStore's copy of the
 * settings file. Loading starts from the defaults in PlayerSettings and replaces only what the
 * file answers with a known value; storing sets all the keys. Seen hints are bits in memory but
 * names in the file, so both directions go through kHintNames.
 */
#include "state/PlayerSettings.h"

#include "platform/SaveStore.h"

#include <algorithm>

namespace clutch {

namespace {
constexpr double kOff = 0, kOn = 1;
constexpr char kHintSeparator = ',';

// Only 0 and 1 are answers; anything else keeps the default.
bool flag(const IniFile& f, const char* key, bool absent) {
    // An absent key reads as the default here, so it takes the same path as a stored 0 or 1.
    const double v = f.number(keys::kSettings, key, absent ? kOn : kOff);
    if (v == kOn) return true;
    if (v == kOff) return false;
    return absent;
}
} // namespace

const char* notationName(Notation n) {
    return n == Notation::Scientific ? keys::kNotationScientific : keys::kNotationShort;
}

PlayerSettings loadPlayerSettings(SaveStore& store) {
    const IniFile& f = store.file(keys::kSettingsFile);
    PlayerSettings s;
    s.sound = flag(f, keys::kSound, s.sound);
    s.reducemotion = flag(f, keys::kReducemotion, s.reducemotion);
    if (f.text(keys::kSettings, keys::kNotation) == keys::kNotationScientific)
        s.notation = Notation::Scientific;
    s.vibration = flag(f, keys::kVibration, s.vibration);
    s.offline = flag(f, keys::kOffline, s.offline);
    // Names the game does not know are passed over.
    const std::string seen = f.text(keys::kSettings, keys::kHints);
    for (std::size_t from = 0; from <= seen.size();) {
        // The last name has no comma after it, so npos is cut to the text's end: "tapegg,shop"
        // gives "tapegg" (0 to 6), then "shop" (7 to 11), and from = 12 ends the loop.
        const std::size_t comma = std::min(seen.find(kHintSeparator, from), seen.size());
        const std::string_view name = std::string_view(seen).substr(from, comma - from);
        for (std::size_t i = 0; i < kHintNames.size(); ++i)
            if (name == kHintNames[i]) s.hintsseen |= 1u << i;
        from = comma + 1;
    }
    return s;
}

void storePlayerSettings(SaveStore& store, const PlayerSettings& s) {
    IniFile& f = store.file(keys::kSettingsFile);
    f.setNumber(keys::kSettings, keys::kSound, s.sound ? kOn : kOff);
    f.setNumber(keys::kSettings, keys::kReducemotion, s.reducemotion ? kOn : kOff);
    f.setText(keys::kSettings, keys::kNotation, notationName(s.notation));
    f.setNumber(keys::kSettings, keys::kVibration, s.vibration ? kOn : kOff);
    f.setNumber(keys::kSettings, keys::kOffline, s.offline ? kOn : kOff);
    std::string seen;
    for (std::size_t i = 0; i < kHintNames.size(); ++i)
        if (s.hintsseen & (1u << i)) {
            if (!seen.empty()) seen += kHintSeparator;
            seen += kHintNames[i];
        }
    // Rebuilt from the bits alone, so names that loading passed over are dropped here.
    f.setText(keys::kSettings, keys::kHints, seen);
}

} // namespace clutch
