// The sound seam: the game asks for an effect by name and the sound service plays it, or not.
// MixerSound (platform/MixerSound.h) plays them with SDL2_mixer; SilentSound stands in where
// there is no audio device (headless runs, tests, a machine without sound) and plays nothing;
// RecordingSound keeps what was asked for, so that tests can check which effect an event sends.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace clutch {

enum class Sfx {
    Press,
    Critical,
    Hatch,
    Gold,
    Gem,
    RevealCommon,
    RevealRare,
    RevealEpic,
    RevealLegendary,
    MultiHatch,
    Achievement,
    Purchase,
    Unaffordable,
    Piggybank,
    Chest,
    Prestige,
    Count
};
constexpr int kSfxCount = static_cast<int>(Sfx::Count);

// The file stem of each effect ("press" is press.wav), in the order of Sfx.
inline constexpr std::array<const char*, kSfxCount> kSfxNames = {
    "press",        "critical",    "hatch",
    "gold",         "gem",         "reveal_common",
    "reveal_rare",  "reveal_epic", "reveal_legendary",
    "multihatch",   "achievement", "purchase",
    "unaffordable", "piggybank",   "chest",
    "prestige"};

inline const char* sfxName(Sfx s) {
    return kSfxNames[static_cast<std::size_t>(s)];
}

// The reveal effect of a rarity (1 common .. 4 legendary; anything else as common).
Sfx revealSound(int rarity);

class Sound {
  public:
    virtual ~Sound() = default;
    virtual void play(Sfx effect) = 0;
    // Where the device can vibrate (a phone's browser): a buzz of `ms` milliseconds.
    virtual bool canVibrate() const { return false; }
    virtual void vibrate(int /*ms*/) {}
};

class SilentSound final : public Sound {
  public:
    void play(Sfx) override {}
};

class RecordingSound final : public Sound {
  public:
    void play(Sfx effect) override { played.push_back(effect); }
    bool canVibrate() const override { return vibrates; }
    void vibrate(int ms) override { buzzes.push_back(ms); }
    std::vector<Sfx> played;
    bool vibrates = false;
    std::vector<int> buzzes;
};

} // namespace clutch
