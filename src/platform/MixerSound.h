// Sound effects with SDL2_mixer. Each effect is loaded once from its WAV file and kept in three
// pitches a little apart, one picked at random for each play, so repeats do not sound
// mechanical. An effect plays in at most `kVoicesPerEffect` voices at once: a press while
// they are all busy is not heard, so that rapid presses never pile up into noise. Without an
// audio device, or without the files, it stays silent and says why in the debug log.
//
// The mix never clips: each effect plays at its own gain (`kGainDb`, below its file's level:
// the common effects, a press and gold, quietest; the rare ones, a reveal, an achievement, a
// prestige, loudest), which leaves the sum of the effects that sound together room below full
// scale; gold is ducked while a hatch sounds; and a soft limiter on the mix bends whatever
// rises past `kKneeDbfs` towards, and never past, `kCeilingDbfs`.
#pragma once

#include "platform/Sound.h"

#include <SDL_mixer.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace clutch {

class DebugLog;

class MixerSound final : public Sound {
  public:
    static constexpr int kVoicesPerEffect = 2;
    static constexpr int kPitches = 3;
    static constexpr double kPitchSpread = 0.06; // the highest and lowest pitch, of the file's own
    static constexpr int kChannels = 24;
    static constexpr std::array<double, kSfxCount> kGainDb = {-15, // press
                                                              -12, // critical
                                                              -9,  // hatch
                                                              -20, // gold
                                                              -11, // gem
                                                              -8,  // reveal_common
                                                              -8,  // reveal_rare
                                                              -9,  // reveal_epic
                                                              -8,  // reveal_legendary
                                                              -9,  // multihatch
                                                              -8,  // achievement
                                                              -12, // purchase
                                                              -13, // unaffordable
                                                              -12, // piggybank
                                                              -9,  // chest
                                                              -5}; // prestige
    static constexpr double kDuckDb = -8;                          // gold, further, while a hatch sounds
    static constexpr double kKneeDbfs = -7, kCeilingDbfs = -1.2;

    // The limiter's curve on one sample (full scale 1): unchanged up to the knee, then bent
    // smoothly towards the ceiling.
    static double limit(double v);
    // The level an effect plays at, after its gain, dBFS: the RMS of its loudest 100 ms (how loud
    // it sounds) and its peak.
    struct Level {
        double rmsDbfs = -120, peakDbfs = -120;
    };
    Level level(Sfx effect) const;

    // Opens the audio device and loads every effect from `dir`; silent if either fails.
    MixerSound(const std::filesystem::path& dir, DebugLog* log);
    ~MixerSound() override;
    MixerSound(const MixerSound&) = delete;
    MixerSound& operator=(const MixerSound&) = delete;

    bool open() const { return open_; }
    void play(Sfx effect) override;
    int started() const { return started_; } // effects started since the device opened

  private:
    struct Pitched {
        std::vector<std::uint8_t> samples; // owned here: the chunk points into it
        Mix_Chunk* chunk = nullptr;
    };
    struct Loaded {
        std::array<Pitched, kPitches> pitches;
    };

    bool open_ = false;
    std::array<Loaded, kSfxCount> effects_{};
    std::array<int, kChannels> playing_{}; // the effect each channel last played, -1 none
    std::uint32_t pick_ = 0x9e3779b9u;     // for the pitch: looks only, never the game's rules
    int started_ = 0;
};

} // namespace clutch
