#include "state/PlayerSettings.h"

#include "platform/SaveStore.h"

namespace clutch {

namespace {
constexpr double kOff = 0, kOn = 1;

// Only 0 and 1 are answers; anything else keeps the default.
bool flag(const IniFile& f, const char* key, bool absent) {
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
    return s;
}

void storePlayerSettings(SaveStore& store, const PlayerSettings& s) {
    IniFile& f = store.file(keys::kSettingsFile);
    f.setNumber(keys::kSettings, keys::kSound, s.sound ? kOn : kOff);
    f.setNumber(keys::kSettings, keys::kReducemotion, s.reducemotion ? kOn : kOff);
    f.setText(keys::kSettings, keys::kNotation, notationName(s.notation));
    f.setNumber(keys::kSettings, keys::kVibration, s.vibration ? kOn : kOff);
}

} // namespace clutch
